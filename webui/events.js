// The page's main script: start-up once the controls exist, the plug-in's messages by
// tag, theme and chart colours, band point limits, adding a band, the footer couplings,
// preferences, presets, the learn overlay and the window resize handle.

document.plugInfo = { dark: 0 };

const kMsgTagSpectrum = 90;
const kMsgTagPlugInfo = -2;
const kMsgTagUserPresets = 200;
const kMsgTagLearn = -900;
const kMsgTagLoadFactoryPreset = 100;
const kMsgTagLoadUserPreset = 101;
const kMsgTagSaveUserPreset = 102;
const kMsgTagPreferences = 999;
const kMsgTagResize = -99;

const kInputColor = 'rgb(255,67,205)';
const kOutputColor = 'rgb(67,255,205)';
const kSpectrumFill = 'rgba(255,67,205,0.1)';
const kChartFont = 'Titillium Web';

function getComputedColor(varName) {
  return getComputedStyle(document.documentElement).getPropertyValue(varName).trim();
}

function sendResizeRequest(x, y) {
  SAMFUI(kMsgTagResize, -1, JSON.stringify({ x: x, y: y }));
}

// Grid, text and background colours, read from the root element so that they follow
// the current theme.
function chartAppearance() {
  const border = getComputedColor('--bs-border-color');
  const textStyle = { font: kChartFont, size: 12, weight: 'normal' };
  return {
    grid: {
      normalLine: { width: 1, color: border },
      emphasizedLine: { width: 1, color: border },
      frequencyMarker: { color: border },
    },
    text: {
      color: getComputedColor('--bs-body-color'),
      normal: Object.assign({}, textStyle),
      emphasized: Object.assign({}, textStyle),
    },
    background: getComputedColor('--bs-body-bg'),
    decayTime: 2000,
  };
}

function handleUIModeChange(mode) {
  const root = document.documentElement;
  if (mode == 1) {
    root.setAttribute('data-bs-theme', 'light');
  } else if (mode == 2) {
    root.setAttribute('data-bs-theme', 'dark');
  } else if (mode == 0) {
    const prefersDark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
    root.setAttribute('data-bs-theme', prefersDark ? 'dark' : 'light');
  }
  const chart = document.chart;
  if (!chart) return;
  const appearance = chartAppearance();
  appearance.spectrumPreferences = {
    input: { lineColor: 'rgba(255,67,205,0.5)', fillColor: kSpectrumFill, peakColor: 'rgba(255,67,205,1.)' },
    output: { lineColor: 'rgba(67,205,255,0.5)', fillColor: kSpectrumFill, peakColor: 'rgba(67,205,255,1.)' },
    eq: { lineColor: getComputedColor('--zndr-eq-line-color') },
    deq: { lineColor: getComputedColor('--zndr-deq-line-color') },
  };
  chart.updatePreferences(appearance);
}

// Band points span 20 Hz .. 20 kHz across the plot and +-18 dB on the right-hand scale.
function updateEQControlLimits() {
  const chart = document.chart;
  if (!chart) return;
  const box = chart.getDomElement().getBoundingClientRect();
  const left = box.left + window.scrollX;
  const top = box.top + window.scrollY;
  for (const point of bandPoints()) {
    point.setXAxisPxLimits(left + chart._freqToX(20), left + chart._freqToX(20000));
    point.setYAxisPxLimits(top + chart._dbToY(-18, 'eqscale'), top + chart._dbToY(18, 'eqscale'));
    point.updateWindowDimensions();
    point.forceUpdatePosition();
  }
}

function bandPoints() {
  return controls.filter((control) => control instanceof ieqcontrol);
}

// ---- Messages from the plug-in ------------------------------------------------------

function OnArbitraryMessage(msgTag, msgVal) {
  const tag = Number(msgTag);
  if (
    tag !== kMsgTagSpectrum &&
    tag !== kMsgTagPlugInfo &&
    tag !== kMsgTagUserPresets &&
    tag !== kMsgTagLearn &&
    tag !== kMsgTagSaveUserPreset
  )
    return;
  const text = DecodeMessageText(msgVal);
  switch (tag) {
    case kMsgTagSpectrum:
      onSpectrum(JSON.parse(text));
      break;
    case kMsgTagPlugInfo:
      onPlugInfo(JSON.parse(text));
      break;
    case kMsgTagUserPresets:
      onUserPresets(JSON.parse(text));
      break;
    case kMsgTagLearn:
      learnOverlay.finish();
      break;
    case kMsgTagSaveUserPreset:
      onPresetSaveAnswer(JSON.parse(text));
      break;
  }
}
window.addEventListener('ArbitraryMessage', (e) => OnArbitraryMessage(e.detail.tag, e.detail.value));

function onSpectrum(msg) {
  const chart = document.chart;
  if (!chart) return;
  chart.updateSpectrum('input', msg.in, msg.freqs);
  chart.updateSpectrum('output', msg.out, msg.freqs);
  chart.updateSpectrum('eq', msg.eq, msg.freqs);
  chart.updateSpectrum('deq', msg.dynEq, msg.freqs);
}

// Writes a value in place of the first occurrence of its placeholder, as text: the values
// come from outside the page and never become markup.
function replacePlaceholderText(root, placeholder, value) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = node.nodeValue.indexOf(placeholder);
    if (at >= 0) {
      node.nodeValue = node.nodeValue.slice(0, at) + String(value) + node.nodeValue.slice(at + placeholder.length);
      return;
    }
  }
}

function onPlugInfo(info) {
  document.plugInfo = info;
  const about = document.getElementById('aboutModal');
  if (about) {
    replacePlaceholderText(about, '{plugInfo.version}', info.version);
    replacePlaceholderText(about, '{plugInfo.buildDate}', info.buildDate);
    replacePlaceholderText(about, '{plugInfo.copyright}', info.copyright);
  }
  for (const element of document.getElementsByClassName('track-name'))
    element.textContent = info.trackname ? info.trackname : 'Track with no name';
  handleUIModeChange(info.dark);
  const chart = document.chart;
  if (chart) {
    chart.setTilt(info.tilt, 'input');
    chart.setTilt(info.tilt, 'output');
    chart.setMindB(info.dbRange);
  }
}

let presetListenerInstalled = false;
const kPresetListRows = 12;

function onUserPresets(names) {
  const select = document.getElementById('presets');
  if (!select) return;
  const heading = (text) => {
    const option = new Option(text, text);
    option.disabled = true;
    return option;
  };
  const preset = (name, className) => {
    const option = new Option(name, name);
    option.className = className;
    return option;
  };
  select.replaceChildren();
  select.add(heading('Factory Presets'));
  for (const name of document.plugInfo.factoryPresets || []) select.add(preset(name, 'factory-preset'));
  select.add(heading('User Presets'));
  for (const name of names) select.add(preset(name, 'user-preset'));
  // Shown as a list, every preset in reach of one click; a long list scrolls.
  select.size = Math.max(2, Math.min(select.options.length, kPresetListRows));
  clearPresetChoice();

  if (presetListenerInstalled) return;
  presetListenerInstalled = true;
  select.addEventListener('change', () => {
    const option = select.options[select.selectedIndex];
    if (!option) return;
    const tag = option.className === 'factory-preset' ? kMsgTagLoadFactoryPreset : kMsgTagLoadUserPreset;
    SAMFUI(tag, -1, option.value);
    closeLoadPresetDialog();
  });
}

// From the moment the load dialog starts to open until it has opened.
let loadPresetDialogOpening = false;

// Bootstrap ignores a hide while a dialog is still opening (its fade and slide-in,
// longer on a busy page), and the list takes clicks before then: a preset chosen that
// early has loaded, so the dialog closes as soon as it has opened.
function closeLoadPresetDialog() {
  const modal = document.getElementById('loadPresetModal');
  if (!modal) return;
  const close = () => bootstrap.Modal.getOrCreateInstance(modal).hide();
  if (loadPresetDialogOpening) modal.addEventListener('shown.bs.modal', close, { once: true });
  else close();
}

// Nothing chosen, so that choosing any preset, also the one loaded last or the
// first in the list, is a change and loads it.
function clearPresetChoice() {
  const select = document.getElementById('presets');
  if (select) select.selectedIndex = -1;
}

// From the moment the save dialog starts to close until it has closed.
let savePresetDialogClosing = false;

// A save the plug-in could not carry out: the save dialog shows again with the
// name as typed and says so, instead of having closed as if it had worked.
function onPresetSaveAnswer(answer) {
  if (!answer || answer.saved !== false || typeof answer.name !== 'string') return;
  showSaveDialogAgain(answer.name, `The preset "${answer.name}" could not be saved.`);
}

function showSaveDialogAgain(name, message) {
  const modal = document.getElementById('savePresetModal');
  if (!modal) return;
  const show = () => {
    document.getElementById('presetName').value = name;
    showPresetSaveError(message);
    bootstrap.Modal.getOrCreateInstance(modal).show();
  };
  // The Save button closes the dialog; a dialog still closing (its own fade, then its
  // backdrop's) cannot be shown again until it has closed, and its closing would then
  // clear the message.
  if (savePresetDialogClosing) modal.addEventListener('hidden.bs.modal', show, { once: true });
  else show();
}

function showPresetSaveError(text) {
  const error = document.getElementById('presetSaveError');
  if (!error) return;
  error.textContent = text;
  error.classList.remove('d-none');
}

// The Save button (which also closes the dialog): a name that cannot reach the
// plug-in as typed shows the dialog again and says so, instead of the dialog
// closing as if the preset had been saved.
function savePresetFromDialog() {
  const name = document.getElementById('presetName').value;
  if (!IsSendableText(name)) {
    showSaveDialogAgain(name, `The preset "${name}" cannot be saved: its name holds a character that cannot be sent.`);
    return;
  }
  SAMFUI(kMsgTagSaveUserPreset, -1, name);
}

function hidePresetSaveError() {
  const error = document.getElementById('presetSaveError');
  if (error) error.classList.add('d-none');
}

// ---- Learn overlay ------------------------------------------------------------------

const learnOverlay = {
  kBars: 40,
  kSlot: 15,
  kBarWidth: 11,
  kHeight: 120,
  kFramesPerBar: 10,
  overlay: null,
  canvas: null,
  heights: [],
  frame: 0,
  animation: 0,

  open() {
    if (!this.overlay) this.overlay = this.build();
    this.ask();
    this.overlay.style.display = 'flex';
  },

  build() {
    const overlay = document.createElement('div');
    overlay.id = 'auto-eq-overlay';
    overlay.className = 'overlay';
    Object.assign(overlay.style, {
      position: 'fixed',
      left: '0',
      top: '0',
      width: '100vw',
      height: '100vh',
      background: 'rgba(var(--bs-body-bg-rgb),0.9)',
      display: 'flex',
      flexDirection: 'column',
      alignItems: 'center',
      justifyContent: 'center',
      zIndex: '9999',
    });
    const message = document.createElement('div');
    message.id = 'auto-eq-message';
    Object.assign(message.style, { textAlign: 'center', marginBottom: '20px' });
    message.append(document.createElement('h4'), document.createElement('p'));
    const canvas = document.createElement('canvas');
    canvas.id = 'auto-eq-waveform';
    canvas.width = 600;
    canvas.height = this.kHeight;
    Object.assign(canvas.style, { background: 'transparent', marginBottom: '20px' });
    const buttons = document.createElement('div');
    Object.assign(buttons.style, { display: 'flex', gap: '10px' });
    overlay.append(message, canvas, buttons);
    document.body.appendChild(overlay);
    this.canvas = canvas;
    this.message = message;
    this.buttons = buttons;
    return overlay;
  },

  button(id, text, style, onClick) {
    const button = document.createElement('button');
    button.id = id;
    button.type = 'button';
    button.className = 'btn ' + style;
    button.textContent = text;
    button.addEventListener('click', onClick);
    return button;
  },

  ask() {
    this.message.children[0].textContent = 'Proceed with audio learn?';
    this.message.children[1].textContent = 'The EQ will be reset and new EQ curve will be created.';
    this.buttons.replaceChildren(
      this.button('auto-eq-cancel', 'Cancel', 'btn-outline-primary', () => this.hide()),
      this.button('auto-eq-continue', 'Continue', 'btn-primary', () => this.learn()),
    );
    this.heights = new Array(this.kBars).fill(0);
  },

  learn() {
    this.message.children[0].textContent = 'Audio learning in progress...';
    this.message.children[1].textContent = '';
    this.buttons.replaceChildren(
      this.button('auto-eq-stop', 'Cancel', 'btn-outline-primary', () => {
        this.hide();
        SAMFUI(kMsgTagLearn, -1, '0');
      }),
    );
    this.startBars();
    SAMFUI(kMsgTagLearn, -1, '1');
  },

  hide() {
    if (!this.overlay) return;
    this.overlay.style.display = 'none';
    this.stopBars();
    const context = this.canvas.getContext('2d');
    context.clearRect(0, 0, this.canvas.width, this.canvas.height);
  },

  finish() {
    this.hide();
  },

  startBars() {
    this.stopBars();
    this.heights = new Array(this.kBars).fill(0);
    this.frame = 0;
    const step = () => {
      this.drawBars();
      this.animation = requestAnimationFrame(step);
    };
    this.animation = requestAnimationFrame(step);
  },

  stopBars() {
    if (this.animation) cancelAnimationFrame(this.animation);
    this.animation = 0;
  },

  inputLevel() {
    const meter = GetControlById('meter-in-left');
    const value = meter && !Array.isArray(meter) ? Number(meter.getValue()) : 0;
    return Math.min(0, Math.max(-36, Number.isFinite(value) ? value : 0));
  },

  drawBars() {
    const context = this.canvas.getContext('2d');
    context.clearRect(0, 0, this.canvas.width, this.canvas.height);
    if (this.frame % this.kFramesPerBar === 0) {
      this.heights.shift();
      this.heights.push(((this.inputLevel() + 36) / 36) * this.kHeight);
    }
    this.frame++;
    context.fillStyle = 'rgb(255,67,205)';
    this.heights.forEach((height, i) => {
      const h = Math.max(2, height);
      context.fillRect(i * this.kSlot + 2, this.kHeight - h, this.kBarWidth, h);
    });
  },
};

// ---- Start-up -----------------------------------------------------------------------

function installResizeHandle() {
  const handle = document.createElement('div');
  Object.assign(handle.style, {
    position: 'absolute',
    right: '0',
    bottom: '0',
    width: '48px',
    height: '48px',
    borderBottom: '8px solid rgb(255,205,67)',
    borderRight: '8px solid rgb(255,205,67)',
    boxSizing: 'border-box',
  });
  handle.addEventListener('mouseover', () => {
    handle.style.cursor = 'nwse-resize';
  });
  handle.addEventListener('mouseout', () => {
    handle.style.cursor = 'initial';
  });
  const follow = (e) => {
    const x = Math.min(document.uimaxwidth, Math.max(document.uiminwidth, e.clientX));
    sendResizeRequest(x, x / document.uiratio);
  };
  const stop = () => {
    window.removeEventListener('mousemove', follow);
    window.removeEventListener('mouseup', stop);
  };
  handle.addEventListener('mousedown', (e) => {
    e.preventDefault();
    window.addEventListener('mousemove', follow);
    window.addEventListener('mouseup', stop);
  });
  document.body.appendChild(handle);
}

function setUpChart() {
  const chart = GetControlById('spectrum-chart');
  document.chart = chart;
  chart.addScale('eqscale', { minDb: -24, maxDb: 24, position: 'right', color: getComputedColor('--bs-body-color') });
  chart.addSpectrum('input', {
    zIndex: 0,
    scaleId: 'default',
    isDecayEnabled: true,
    isPeakHoldEnabled: false,
    preferences: {
      lineColor: kInputColor,
      lineWidth: 1,
      fillColor: kSpectrumFill,
      showFill: true,
      peakColor: 'rgba(255,67,205,1)',
      peakWidth: 1,
      showPeak: false,
    },
  });
  chart.addSpectrum('output', {
    zIndex: 1,
    scaleId: 'default',
    isDecayEnabled: true,
    isPeakHoldEnabled: false,
    preferences: {
      lineColor: kOutputColor,
      lineWidth: 1,
      fillColor: kSpectrumFill,
      showFill: true,
      peakColor: 'rgba(67,255,205,1)',
      peakWidth: 1,
      showPeak: false,
    },
  });
  chart.addSpectrum('eq', {
    zIndex: 3,
    scaleId: 'eqscale',
    isDecayEnabled: false,
    isPeakHoldEnabled: false,
    preferences: { lineColor: 'rgba(255,205,67,1)', lineWidth: 1 },
  });
  chart.addSpectrum('deq', {
    zIndex: 2,
    scaleId: 'eqscale',
    isDecayEnabled: false,
    isPeakHoldEnabled: false,
    preferences: { lineColor: 'rgba(205,67,255,0.6)', lineWidth: 1, blur: 1 },
  });
  chart.addSpectrum('dynThr', {
    zIndex: 2,
    scaleId: 'default',
    isDecayEnabled: false,
    isPeakHoldEnabled: false,
    preferences: { lineColor: 'rgba(0,0,0,0)', lineWidth: 2 },
  });
  const appearance = chartAppearance();
  appearance.spectrumPreferences = {
    input: { lineColor: kInputColor, fillColor: kSpectrumFill },
    output: { lineColor: kOutputColor, fillColor: kSpectrumFill },
  };
  chart.updatePreferences(appearance);
}

// A double-click on the chart switches on the lowest band that is off, at the pointer.
function addBandAt(e) {
  const chart = document.chart;
  const box = chart.getDomElement().getBoundingClientRect();
  const freq = chart._xToFreq(e.clientX - box.left);
  const gain = chart._yToDb(e.clientY - box.top, 'eqscale');
  const point = bandPoints().find((p) => p.getDomElement().style.display === 'none');
  if (!point) return;
  const c = point._controls;
  c.onoff.setValue(1);
  c.freq.setValue(c.freq.toNormalized(freq));
  c.gain.setValue(c.gain.toNormalized(gain));
  c.q.setValue(c.q.toNormalized(0.7));
}

function coupleLinkIO() {
  const link = GetControlById('btn-linkio');
  const output = GetControlById('output-gain');
  if (!link || !output) return;
  const apply = (value) => output.setDisabled(value == 1);
  link.setChangeCallback(apply);
  apply(link.getValue());
}

function coupleSaturation() {
  const button = document.getElementById('btn-saturation');
  const switchElement = document.getElementById('saturation-switch');
  if (!button || !switchElement) return;
  button.classList.toggle('on', switchElement.checked === true);
  switchElement.addEventListener('change', () => {
    const control = GetControlById('saturation-switch');
    button.classList.toggle('on', !!control && control.getValue() === 1);
  });
}

// ---- About dialog: preferences form -----------------------------------------------

let preferencesFormWired = false;

function sendPreferences() {
  const form = preferencesForm();
  const prefs = { dark: form.dark.value, tilt: form.tilt.value, dbRange: form.dbRange.value };
  Object.assign(document.plugInfo, prefs);
  SAMFUI(kMsgTagPreferences, -1, JSON.stringify(prefs));
}

function preferencesForm() {
  return {
    form: document.getElementById('preferences'),
    dark: document.getElementById('dark'),
    tilt: document.getElementById('tilt'),
    dbRange: document.getElementById('dbRange'),
  };
}

function fillPreferencesForm() {
  const form = preferencesForm();
  const info = document.plugInfo;
  if (!form.dark || !form.tilt || !form.dbRange) return;
  form.dark.value = String(parseInt(info.dark, 10));
  form.tilt.value = String(Number(info.tilt));
  form.dbRange.value = String(info.dbRange ? info.dbRange : -120);
  if (preferencesFormWired) return;
  preferencesFormWired = true;

  form.dark.addEventListener('change', () => {
    handleUIModeChange(form.dark.value);
    sendPreferences();
  });
  form.tilt.addEventListener('change', () => {
    const tilt = Number(form.tilt.value);
    document.chart.setTilt(tilt, 'input');
    document.chart.setTilt(tilt, 'output');
    document.chart.setTilt(0, 'eq');
    sendPreferences();
  });
  form.dbRange.addEventListener('change', () => {
    const typed = parseInt(form.dbRange.value, 10);
    if (Number.isNaN(typed)) {
      // Not a number: keep the range in use and show it again.
      form.dbRange.value = String(document.plugInfo.dbRange ? document.plugInfo.dbRange : -120);
      return;
    }
    const range = Math.round(Math.min(-24, Math.max(-120, typed)) / 3) * 3;
    form.dbRange.value = String(range);
    document.chart.setMindB(range);
    sendPreferences();
  });
  if (form.form) {
    form.form.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      e.preventDefault();
      const ok = document.getElementById('aboutModalOk');
      if (ok) ok.click();
    });
    form.form.addEventListener('submit', (e) => e.preventDefault());
  }
}

window.addEventListener('ControlSetup', () => {
  window.addEventListener('ControlChange', (e) => {
    for (const control of GetControlByMessageId(e.detail.tag)) control.setValue(e.detail.value);
  });

  const root = document.documentElement;
  document.uiratio = root.clientWidth / root.clientHeight;
  document.uiminwidth = root.clientWidth / 2;
  document.uimaxwidth = root.clientWidth * 2;

  installResizeHandle();

  const saveOk = document.getElementById('savePresetModalOk');
  if (saveOk) {
    saveOk.addEventListener('click', savePresetFromDialog);
    const saveModal = document.getElementById('savePresetModal');
    saveModal.addEventListener('hide.bs.modal', () => {
      savePresetDialogClosing = true;
    });
    saveModal.addEventListener('hidden.bs.modal', () => {
      savePresetDialogClosing = false;
      hidePresetSaveError();
    });
  }

  if (window.matchMedia) {
    window
      .matchMedia('(prefers-color-scheme: dark)')
      .addEventListener('change', () => handleUIModeChange(document.plugInfo.dark));
  }

  if (window.screen.height < 900) sendResizeRequest(800, 600);

  setUpChart();

  setTimeout(updateEQControlLimits, 100);
  window.addEventListener('resize', () => setTimeout(updateEQControlLimits, 10));

  document.chart.getDomElement().addEventListener('dblclick', addBandAt);

  document.chart.setTilt(4.5, 'input');
  document.chart.setTilt(4.5, 'output');
  document.chart.setTilt(0, 'eq');

  coupleLinkIO();
  coupleSaturation();

  const about = document.getElementById('aboutModal');
  if (about) about.addEventListener('shown.bs.modal', fillPreferencesForm);
  const load = document.getElementById('loadPresetModal');
  if (load) {
    load.addEventListener('show.bs.modal', () => {
      loadPresetDialogOpening = true;
      clearPresetChoice();
    });
    load.addEventListener('shown.bs.modal', () => {
      loadPresetDialogOpening = false;
    });
  }
});

// The footer buttons that act on the page itself.
window.addEventListener('DOMContentLoaded', () => {
  const bypass = document.getElementById('btn-bypass');
  if (bypass) {
    bypass.addEventListener('click', () => {
      setTimeout(() => document.chart.pause(bypass.classList.contains('on')), 10);
    });
  }
  const autoEq = document.getElementById('btn-auto-eq');
  if (autoEq) autoEq.addEventListener('click', () => learnOverlay.open());
});
