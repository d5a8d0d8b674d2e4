// The page's end of the message protocol: receivers the plug-in calls by script,
// senders that post to the plug-in, the control registry, and the queues that hold
// what arrives before the controls exist.

var parameters = [];
var controls = [];
var eventQueue = [];
var paramQueue = [];
var setupReady = false;

// Payloads are UTF-8 text in base64 both ways: a name the plug-in lists reads as
// it was typed, and comes back as the same bytes.
const kUtf8Decoder = new TextDecoder('utf-8');
const kUtf8Encoder = new TextEncoder();

function DecodeMessageText(base64Text) {
  const binary = atob(base64Text);
  // Most payloads (spectra, meters' neighbours) are plain ASCII: no decoding needed.
  if (!/[^\x00-\x7f]/.test(binary)) {
    return binary;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) {
    bytes[i] = binary.charCodeAt(i);
  }
  return kUtf8Decoder.decode(bytes);
}

// Whether a text reaches the plug-in as it stands: a lone surrogate has no UTF-8
// form, and the plug-in reads a payload only up to its first zero byte.
function IsSendableText(text) {
  text = String(text);
  return text.isWellFormed() && !text.includes('\0');
}

function EncodeMessageText(text) {
  text = String(text);
  if (!IsSendableText(text)) {
    throw new RangeError('The text cannot be sent to the plug-in as it stands.');
  }
  let binary = '';
  for (const byte of kUtf8Encoder.encode(text)) {
    binary += String.fromCharCode(byte);
  }
  return btoa(binary);
}

function DeliverOrQueueEvent(event) {
  if (setupReady) {
    window.dispatchEvent(event);
  } else {
    eventQueue.push(event);
  }
}

// Stores one parameter description and gives its range to the controls bound to it.
function ReceiveParameterDescription(description) {
  parameters.push(description);
  for (const control of GetControlByParamId(description.id)) {
    control.setParamData(description);
  }
}

// ---- receivers (called by the plug-in) ----

function SPVFD(paramIdx, val) {
  if (setupReady) {
    OnParamChange(paramIdx, val);
  } else {
    paramQueue.push([paramIdx, val]);
  }
}

function SCVFD(ctrlTag, val) {
  DeliverOrQueueEvent(new CustomEvent('ControlChange', { detail: { tag: ctrlTag, value: val } }));
}

function SAMFD(msgTag, dataSize, msg) {
  const message = JSON.parse(DecodeMessageText(msg));
  if (message !== null && message.id === 'params') {
    SetupControls();
    for (const description of message.params) {
      ReceiveParameterDescription(description);
    }
  }
  DeliverOrQueueEvent(new CustomEvent('ArbitraryMessage', { detail: { tag: msgTag, value: msg } }));
}

function SCMFD(ctrlTag, msgTag, msgSize, msg) {
  if (msgTag != -1) {
    return;
  }
  SetupControls();
  ReceiveParameterDescription(JSON.parse(DecodeMessageText(msg)));
}

function SMMFD(statusByte, dataByte1, dataByte2) {}

function SSMFD(offset, size, msg) {}

// ---- senders (to the plug-in) ----

function SendToPlugin(message) {
  if (typeof IPlugSendMsg === 'function') {
    IPlugSendMsg(message);
  }
}

function SAMFUI(msgTag, ctrlTag = -1, data = 0) {
  // Encode first: a text that cannot be sent throws here and nothing is sent.
  const encoded = EncodeMessageText(data);
  SendToPlugin({ msg: 'SAMFUI', msgTag: msgTag, ctrlTag: ctrlTag, data: encoded });
}

function SPVFUI(paramIdx, value) {
  if (value === null || value === undefined) {
    return;
  }
  SendToPlugin({ msg: 'SPVFUI', paramIdx: paramIdx, value: value });
}

function BPCFUI(paramIdx) {
  SendToPlugin({ msg: 'BPCFUI', paramIdx: paramIdx });
}

function EPCFUI(paramIdx) {
  SendToPlugin({ msg: 'EPCFUI', paramIdx: paramIdx });
}

function SMMFUI(statusByte, dataByte1, dataByte2) {
  SendToPlugin({ msg: 'SMMFUI', statusByte: statusByte, dataByte1: dataByte1, dataByte2: dataByte2 });
}

function SSMFUI(data) {
  SendToPlugin({ msg: 'SSMFUI', data: data });
}

// ---- registry ----

function AddControl(controlObj) {
  controls.push(controlObj);
}

function GetControlByParamId(id) {
  return controls.filter((control) => control.getParamIdx() == id);
}

function GetControlByMessageId(id) {
  return controls.filter((control) => control.getMessageIdx() == id);
}

function GetControlById(id) {
  const found = controls.filter((control) => control.getDomElement().id === id);
  if (found.length === 0) {
    return undefined;
  }
  return found.length === 1 ? found[0] : found;
}

function GetParameterInfo(paramIdx) {
  const found = parameters.find((description) => description.id == paramIdx);
  return found === undefined ? null : found;
}

// A value from the plug-in: every control of the parameter except one being dragged
// takes it, and none sends it back.
function OnParamChange(paramIdx, val) {
  for (const control of GetControlByParamId(paramIdx)) {
    if (control.isCaptured()) {
      continue;
    }
    control.setInformHostOfParamChange(false);
    control.setValue(val);
    control.setInformHostOfParamChange(true);
  }
}

// ---- set-up ----

const PARAMETER_CONTROL_CLASSES = {
  knob: 'iRotatingKnob',
  'vertical-fader': 'iVerticalFader',
  switch: 'iSwitch',
  button: 'iButton',
  'draggable-input': 'iDraggableInput',
  select: 'iSelect',
  radio: 'iRadio',
};

// Class declarations of the other script sections are global bindings but not
// window properties, so a kind's class is looked up by its (checked) name.
function ControlClassByName(name) {
  if (!/^[A-Za-z_$][\w$]*$/.test(name)) {
    return undefined;
  }
  const lookUp = new Function('return typeof ' + name + " === 'function' ? " + name + ' : undefined;');
  return lookUp();
}

function ConstructControl(element, className, options) {
  const ControlClass = ControlClassByName(className);
  if (ControlClass === undefined) {
    console.error('No control class ' + className + ' for element ' + element.id);
    return;
  }
  AddControl(new ControlClass(options));
}

function ConstructDisplayControl(element) {
  const kind = element.getAttribute('data-controltype');
  const attr = (name) => element.getAttribute(name);
  const id = element.id;
  const messageId = attr('data-messageid');
  if (kind === 'segment-meter') {
    ConstructControl(element, 'iSegmentMeter', {
      id: id,
      minVal: attr('data-minval'),
      maxVal: attr('data-maxval'),
      zeroVal: attr('data-zeroval'),
      decayTime: attr('data-decaytime'),
      messageId: messageId,
    });
  } else if (kind === 'vumeter') {
    ConstructControl(element, 'iNeedleVUMeter', {
      id: id,
      ticks: attr('data-ticks'),
      messageId: messageId,
      shape: attr('data-shape'),
      redifabove: attr('data-redifabove'),
    });
  } else if (kind === 'spectrum-chart') {
    ConstructControl(element, 'iSpectrumChart', {
      id: id,
      minDb: attr('data-mindb'),
      maxDb: attr('data-maxdb'),
      messageId: messageId,
    });
  } else {
    console.error('No display control kind ' + kind + ' for element ' + id);
  }
}

function ConstructParameterControl(element) {
  const kind = element.getAttribute('data-controltype');
  const attr = (name) => element.getAttribute(name);
  const id = element.id;
  const paramData = {
    id: attr('data-paramid'),
    min: attr('data-min'),
    max: attr('data-max'),
    default: attr('data-default'),
    step: attr('data-step'),
    displayType: attr('data-displaytype'),
    label: attr('data-label'),
  };
  const className = PARAMETER_CONTROL_CLASSES[kind] || 'i' + kind;
  const options = { id: id, paramData: paramData };
  if (kind === 'knob' || kind === 'vertical-fader') {
    options.inputValueId = id + '-val';
  }
  ConstructControl(element, className, options);
}

// The zero-delay step after ControlSetup: from now on receivers deliver at once;
// what arrived before is replayed, events first, then values, each in arrival order.
function ReplayQueuedMessages() {
  setupReady = true;
  const events = eventQueue;
  const values = paramQueue;
  eventQueue = [];
  paramQueue = [];
  for (const event of events) {
    window.dispatchEvent(event);
  }
  for (const [paramIdx, val] of values) {
    OnParamChange(paramIdx, val);
  }
}

function SetupControls() {
  if (controls.length > 0) {
    return;
  }
  for (const element of document.querySelectorAll('[data-messageid]')) {
    ConstructDisplayControl(element);
  }
  for (const element of document.querySelectorAll('[data-paramid]')) {
    ConstructParameterControl(element);
  }
  window.addEventListener('ControlSetup', () => setTimeout(ReplayQueuedMessages, 0));
  window.dispatchEvent(new CustomEvent('ControlSetup'));
}

window.addEventListener('DOMContentLoaded', () => SetupControls());
