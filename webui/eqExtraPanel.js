// Each band's Extra panel: moved into the chart at start-up, opened by the
// point's "E" button (one at a time), placed on the chart's side away from its
// point, with the band's source shown in the point's dot and, while dynamics
// run with a fixed threshold, the threshold drawn as a line on the chart.

const SOURCE_INDICATORS = { 0: '\u2022', 1: 'M', 2: 'S', 3: 'E' };

// How the panels behave; the AAX deliverable's earlier document (release201.js)
// sets its own before the set-up.
const extraPanelOptions = {
  // The open panel follows its point while the point is dragged, and touches
  // open and close it as presses do; otherwise it moves only at a release and a
  // resize, and touches do nothing.
  followsDrags: true,
};

// Anchors the panel at the chart's left side when its point lies in the
// chart's right half, else at the right side.
function positionExtraPanel(point, panel) {
  const chart = document.getElementById('spectrum-chart');
  if (!chart) {
    console.error('Elemento #spectrum-chart non trovato per il posizionamento.');
    return;
  }
  const chartBox = chart.getBoundingClientRect();
  const pointBox = point.getBoundingClientRect();
  const centreX = pointBox.left + pointBox.width / 2 - chartBox.left;
  const toLeft = centreX > chartBox.width / 2;
  panel.classList.toggle('panel-top-left', toLeft);
  panel.classList.toggle('panel-top-right', !toLeft);
}

function updateControlPointSourceIndicator(point, select) {
  const dot = point.querySelector('.eq-dot');
  if (!dot) return;
  const indicator = select.value === '' ? undefined : SOURCE_INDICATORS[Number(select.value)];
  dot.textContent = indicator === undefined ? '' : indicator;
}

(() => {
  // A press began inside a panel or on a band point / on a band point.
  let isDragging = false;
  let isDraggingEQPoint = false;

  function openPanel() {
    return document.querySelector('.eq-extra-panel:not(.hidden)');
  }

  function sourceSelectOf(panel) {
    return panel.querySelector("select[id$='-source']");
  }

  // The band's source as the plug-in holds it: the select's control knows it
  // even while the list offers no option for it.
  function currentSource(select) {
    const control = GetControlById(select.id);
    if (control && !Array.isArray(control) && typeof control.fromNormalized === 'function') {
      return Math.round(control.fromNormalized(control.getValue()));
    }
    return select.value === '' ? undefined : Number(select.value);
  }

  function sourceName(value) {
    if (value === 0) return document.plugInfo && document.plugInfo.numChans == 1 ? 'Mono' : 'Stereo';
    return ['Stereo', 'Mid', 'Side', 'External'][value];
  }

  // A source the list does not offer (External once Dynamic is off, Mid or
  // Side with one channel) stays shown as it is, as an option that cannot be
  // chosen again; the parameter keeps its value until the user picks another.
  function showCurrentSource(select) {
    const source = currentSource(select);
    if (source === undefined || Number.isNaN(source)) return;
    const offered = Array.from(select.options).some((o) => Number(o.value) === source && !o.disabled);
    if (!offered) {
      for (const o of Array.from(select.options)) if (o.disabled) o.remove();
      if (!Array.from(select.options).some((o) => Number(o.value) === source)) {
        const kept = new Option(sourceName(source), String(source));
        kept.disabled = true;
        select.add(kept);
      }
    }
    select.value = String(source);
  }

  function updateSourceSelectOptions(select, panel) {
    const dynamicOn = panel.querySelector('.dynon').checked;
    const monoInput = document.plugInfo && document.plugInfo.numChans == 1;
    const list = monoInput
      ? [['Mono', 0]]
      : [
          ['Stereo', 0],
          ['Mid', 1],
          ['Side', 2],
        ];
    if (dynamicOn) list.push(['External', 3]);
    select.innerHTML = '';
    for (const [text, value] of list) select.add(new Option(text, String(value)));
    showCurrentSource(select);
  }

  function setThresholdLineColour(colour) {
    document.chart.updatePreferences({ spectrumPreferences: { dynThr: { lineColor: colour } } });
  }

  function setupDynamicThreshold(panel) {
    const dynamicSwitch = panel.querySelector('.dynon');
    const autoSwitch = panel.querySelector('.dynauto');
    const thresholdInput = panel.querySelector('.threshold');
    const select = sourceSelectOf(panel);
    let visible = false;

    const drawLine = () => {
      const t = parseFloat(thresholdInput.value);
      document.chart.updateSpectrum('dynThr', [t, t], [20, 20000]);
    };
    const evaluate = () => {
      visible = dynamicSwitch.checked && !autoSwitch.checked;
      setThresholdLineColour(visible ? 'rgba(67,205,67,1)' : 'rgba(67,205,67,0)');
      if (visible) drawLine();
    };
    // A control raises "change" before it updates its element (the ticked
    // state, the shown number), so the element is read once that has happened.
    const handlers = {
      threshold: () =>
        queueMicrotask(() => {
          if (visible) drawLine();
        }),
      auto: () => queueMicrotask(evaluate),
      dynamic: () =>
        queueMicrotask(() => {
          evaluate();
          updateSourceSelectOptions(select, panel);
          updateControlPointSourceIndicator(panel.controlPoint, select);
        }),
    };
    thresholdInput.addEventListener('change', handlers.threshold);
    autoSwitch.addEventListener('change', handlers.auto);
    dynamicSwitch.addEventListener('change', handlers.dynamic);
    panel.dynamicSwitch = dynamicSwitch;
    panel.autoSwitch = autoSwitch;
    panel.thresholdInput = thresholdInput;
    panel.thresholdHandlers = handlers;
    evaluate();
  }

  function hideDynamicThreshold(panel) {
    setThresholdLineColour('rgba(67,205,67,0)');
    const handlers = panel.thresholdHandlers;
    if (!handlers) return;
    panel.thresholdInput.removeEventListener('change', handlers.threshold);
    panel.autoSwitch.removeEventListener('change', handlers.auto);
    panel.dynamicSwitch.removeEventListener('change', handlers.dynamic);
    panel.thresholdHandlers = null;
  }

  function closePanel(panel) {
    panel.classList.add('hidden');
    hideDynamicThreshold(panel);
    if (panel.controlPoint) panel.controlPoint.classList.remove('extra-panel-active');
  }

  function openExtraPanel(point, panel) {
    const open = openPanel();
    if (open) closePanel(open);
    if (open === panel) return;
    panel.classList.remove('hidden');
    point.classList.add('extra-panel-active');
    setupDynamicThreshold(panel);
    updateSourceSelectOptions(sourceSelectOf(panel), panel);
    requestAnimationFrame(() => positionExtraPanel(point, panel));
  }

  function repositionOpenPanel() {
    const open = openPanel();
    if (open && open.controlPoint) positionExtraPanel(open.controlPoint, open);
  }

  function setUpExtraPanels() {
    const chart = document.getElementById('spectrum-chart');
    if (!chart) {
      console.error('Elemento #spectrum-chart non trovato! Impossibile inizializzare i pannelli extra.');
      return;
    }
    if (getComputedStyle(chart).position === 'static') {
      chart.style.position = 'relative';
      console.log("#spectrum-chart non era posizionato, impostato a 'relative'.");
    }

    for (const point of document.querySelectorAll('.eq-control-point')) {
      const extraButton = point.querySelector('.eq-extra-button');
      const panel = point.querySelector('.eq-extra-panel');
      if (!extraButton || !panel) continue;
      chart.appendChild(panel);
      panel.controlPoint = point;

      extraButton.addEventListener('click', (e) => {
        e.stopPropagation();
        openExtraPanel(point, panel);
      });
      point.addEventListener('click', () => {
        const open = openPanel();
        if (open && open !== panel) openExtraPanel(point, panel);
      });
      panel.addEventListener('click', (e) => e.stopPropagation());

      const select = sourceSelectOf(panel);
      if (select) {
        updateControlPointSourceIndicator(point, select);
        select.addEventListener('change', () => {
          // A value from the plug-in may name a source the list lacks.
          showCurrentSource(select);
          updateControlPointSourceIndicator(point, select);
        });
      }
    }

    // Press tracking, in the capture phase: the band point stops its presses.
    // Each press sets both flags afresh and cancels the clearing that an earlier
    // release scheduled: on a busy page that timer may run only after this press
    // (input comes before timers), and must neither clear this press's flags nor
    // leave an earlier press's flags to swallow a click on the background.
    let clearTimer = 0;
    const onPress = (e) => {
      clearTimeout(clearTimer);
      const target = e.target instanceof Element ? e.target : null;
      isDraggingEQPoint = target !== null && target.closest('.eq-control-point') !== null;
      isDragging = isDraggingEQPoint || (target !== null && target.closest('.eq-extra-panel') !== null);
    };
    const onRelease = () => {
      repositionOpenPanel();
      // After the click that follows this release has been handled.
      clearTimer = setTimeout(() => {
        isDragging = false;
        isDraggingEQPoint = false;
      }, 10);
    };
    const onMove = () => {
      if (!isDraggingEQPoint) repositionOpenPanel();
    };
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('mouseup', onRelease, true);
    if (extraPanelOptions.followsDrags) {
      document.addEventListener('touchstart', onPress, true);
      document.addEventListener('touchend', onRelease, true);
      document.addEventListener('mousemove', onMove, true);
      document.addEventListener('touchmove', onMove, true);
    }
    window.addEventListener('resize', repositionOpenPanel);

    document.addEventListener('click', (e) => {
      if (isDragging || !(e.target instanceof Element)) return;
      if (!chart.contains(e.target)) return;
      if (e.target.closest('.eq-extra-button') || e.target.closest('.eq-control-point')) return;
      for (const panel of document.querySelectorAll('.eq-extra-panel:not(.hidden)')) closePanel(panel);
    });
  }

  document.addEventListener('DOMContentLoaded', setUpExtraPanels);
})();
