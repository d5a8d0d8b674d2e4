// Control classes: each wraps one page element and holds a normalised value 0..1
// bound to one parameter (or, for displays, to a control tag).

function ClampUnit(value) {
  return Math.min(1, Math.max(0, value));
}

// A computed CSS length as a number of px (0 where the style gives none, e.g. "auto").
function CssPixels(style, property) {
  const px = parseFloat(style[property]);
  return Number.isNaN(px) ? 0 : px;
}

function TakeFocusAway() {
  if (document.activeElement && document.activeElement !== document.body) {
    document.activeElement.blur();
  }
}

// Both directions of each display type; n normalised, v real.
const DISPLAY_TYPE_MAPPINGS = {
  0: { from: (n) => n, to: (r) => r },
  3: { from: (n) => Math.pow(n, 0.5), to: (r) => r * r },
  4: { from: (n) => n * n, to: (r) => Math.pow(r, 0.5) },
  5: { from: (n) => Math.pow(n, 0.3), to: (r) => Math.pow(r, 1 / 0.3) },
  6: { from: (n) => n * n * n, to: (r) => Math.pow(r, 1 / 3) },
};

class iControl {
  constructor(options) {
    this._domElement = document.getElementById(options.id);
    this._captured = false;
    this._informHostOfParamChange = true;
    this._paramIdx = -1;
    this._minVal = 0;
    this._maxVal = 1;
    this._defaultVal = 0;
    this._value = 0;
    this._step = 10;
    this._displayType = 0;
    this._label = '';
    this._changeCallback = () => {};
    this._receiveMessage = -1;
    this._disabled = false;
    this._typedInput = null; // the number box that typing goes into, if any
    this._raisingChange = false;
    this._paramData = null;
    this.readElementGeometry();

    const paramData = options.paramData;
    if (paramData) {
      this._paramData = paramData;
      this._paramIdx = Number(paramData.id);
      this._minVal = Number(paramData.min);
      this._maxVal = Number(paramData.max);
      this._defaultVal = Number(paramData.default);
      this._value = this._defaultVal;
      if (paramData.step !== null && paramData.step !== undefined) {
        this._step = 1 / Number(paramData.step);
      }
      this._displayType = Number(paramData.displayType);
      this._label = paramData.label === null || paramData.label === undefined ? '' : paramData.label;
    }
    if (options.messageId !== null && options.messageId !== undefined) {
      this._receiveMessage = Number(options.messageId);
    }

    // A double-click resets a parameter to its default; a display (meter, chart) has
    // no default: it shows only what the plug-in measured.
    this._domElement.addEventListener('dblclick', (e) => {
      e.stopPropagation();
      if (this._paramIdx < 0 || this._disabled) {
        return;
      }
      this.setValue(this.toNormalized(this._defaultVal));
    });
    // Controls that draw in setValue redraw after layout changes and when a hidden
    // popup or panel is shown.
    this._resizeObserver = new ResizeObserver(() => {
      if (this._domElement.offsetParent !== null) {
        this.setValue(this._value);
      }
    });
    this._resizeObserver.observe(this._domElement);
  }

  readElementGeometry() {
    const style = getComputedStyle(this._domElement);
    this._width = CssPixels(style, 'width');
    this._height = CssPixels(style, 'height');
    this._left = CssPixels(style, 'left');
    this._top = CssPixels(style, 'top');
  }

  fromNormalized(n) {
    const min = this._minVal;
    const max = this._maxVal;
    if (this._displayType === 1) {
      const m = Math.max(min, 0.000001);
      return Math.exp(Math.log(m) + n * Math.log(max / m));
    }
    const mapping = DISPLAY_TYPE_MAPPINGS[this._displayType];
    return mapping === undefined ? undefined : min + mapping.from(n) * (max - min);
  }

  toNormalized(v) {
    const min = this._minVal;
    const max = this._maxVal;
    if (this._displayType === 1) {
      const m = Math.max(min, 0.000001);
      return (Math.log(v) - Math.log(m)) / Math.log(max / m);
    }
    const mapping = DISPLAY_TYPE_MAPPINGS[this._displayType];
    return mapping === undefined ? undefined : mapping.to((v - min) / (max - min));
  }

  setValue(value) {
    // NaN, and the no-value of a display type without a mapping, change nothing.
    if (typeof value !== 'number' || Number.isNaN(value)) {
      return;
    }
    value = ClampUnit(value);
    if (value === this._value) {
      return;
    }
    this._value = value;
    if (this._informHostOfParamChange) {
      SPVFUI(this._paramIdx, value);
    }
    this._changeCallback(this.fromNormalized(value));
    this._raisingChange = true;
    this._domElement.dispatchEvent(new Event('change'));
    this._raisingChange = false;
    this.shareValueWithParameterControls(value);
  }

  // The parameter's other controls follow without sending; one being dragged is left alone.
  shareValueWithParameterControls(value) {
    if (this._paramIdx < 0) {
      return;
    }
    for (const other of GetControlByParamId(this._paramIdx)) {
      if (other === this || other.isCaptured()) {
        continue;
      }
      const inform = other._informHostOfParamChange;
      other.setInformHostOfParamChange(false);
      other.setValue(value);
      other.setInformHostOfParamChange(inform);
    }
  }

  getValue() {
    return this._value;
  }
  getParamIdx() {
    return this._paramIdx;
  }
  getMessageIdx() {
    return this._receiveMessage;
  }
  setMessageIdx(messageIdx) {
    this._receiveMessage = messageIdx;
  }
  getDomElement() {
    return this._domElement;
  }
  setCaptured(captured) {
    this._captured = captured;
  }
  isCaptured() {
    return this._captured;
  }
  setInformHostOfParamChange(inform) {
    this._informHostOfParamChange = inform;
  }
  setChangeCallback(callback) {
    this._changeCallback = callback;
  }

  setDisabled(disabled) {
    this._disabled = disabled;
    this._domElement.classList.toggle('disabled', disabled);
    // Its number box takes no typing either, and drops what was typed into it.
    const input = this._typedInput;
    if (input) {
      input.readOnly = disabled;
      input.classList.toggle('disabled', disabled);
      if (disabled) {
        input.value = this.displayText(this._value);
      }
    }
  }

  isDisabled() {
    return this._disabled;
  }

  setParamData(description) {
    this._paramData = description;
    this._minVal = description.min;
    this._maxVal = description.max;
    this._defaultVal = description.default;
    this._step = 1 / description.step;
    this._displayType = description.displayType;
    this._label = description.label;
  }

  // The real value rounded to the parameter's step, as number inputs show it.
  displayText(value) {
    return String(Math.round(this.fromNormalized(value) * this._step) / this._step);
  }
}

// A value changed by vertical dragging and by the wheel.
class iDraggable extends iControl {
  constructor(options) {
    super(options);
    this._startX = -1;
    this._startY = -1;
    this._endX = -1;
    this._endY = -1;
    this._gearing = 4;
    this._shiftHeld = false;

    this._geometryObserver = new MutationObserver(() => this.readElementGeometry());
    this._geometryObserver.observe(this._domElement, { attributes: true, childList: true, subtree: true });

    // Finer steps while Shift is held; the key-down repeats change nothing.
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Shift' && !this._shiftHeld) {
        this._shiftHeld = true;
        this._gearing *= 4;
      }
    });
    document.addEventListener('keyup', (e) => {
      if (e.key === 'Shift' && this._shiftHeld) {
        this._shiftHeld = false;
        this._gearing /= 4;
      }
    });

    this._domElement.addEventListener('mouseenter', () => {
      if (!this._captured && !this._disabled) {
        this._domElement.style.cursor = 'ns-resize';
      }
    });
    this._domElement.addEventListener('mouseleave', () => {
      this._domElement.style.cursor = 'initial';
    });

    this.handleWheel = (e) => {
      if (this._disabled) {
        return;
      }
      e.preventDefault();
      this.setValue(this._value - ((e.deltaY / 100) * 0.05) / this._gearing);
    };

    this.touchMouseStart = (e) => {
      if (this._disabled) {
        return;
      }
      const position = this.pointerPosition(e, true);
      this._startX = position.x;
      this._startY = position.y;
      this._captured = true;
      this._domElement.classList.add('captured-control');
    };

    this.touchMouseMove = (e) => {
      if (this._disabled || !this._captured) {
        return;
      }
      const position = this.pointerPosition(e, false);
      if (e.type === 'mousemove' && position.y !== -1) {
        e.preventDefault();
      }
      this._endX = position.x;
      this._endY = position.y;
      const delta = position.y === -1 ? 0 : (((this._startY - position.y) / this._height) * 0.5) / this._gearing;
      this.setValue(this._value + delta);
      this._startX = position.x;
      this._startY = position.y;
    };

    this.touchMouseUp = () => {
      if (this._disabled) {
        return;
      }
      if (this._captured) {
        this._captured = false;
        this._domElement.classList.remove('captured-control');
        TakeFocusAway();
      }
    };

    this._domElement.addEventListener('wheel', this.handleWheel, { passive: false });
    this._domElement.addEventListener('mousedown', this.touchMouseStart);
    this._domElement.addEventListener('touchstart', this.touchMouseStart, { passive: false });
    document.addEventListener('mousemove', this.touchMouseMove, { passive: false });
    document.addEventListener('touchmove', this.touchMouseMove, { passive: false });
    document.addEventListener('mouseup', this.touchMouseUp);
    this._domElement.addEventListener('touchend', this.touchMouseUp);
  }

  // Touch: the first changed touch. Mouse: the client position while exactly the
  // primary button is down (on a press) or the primary button is down (on a move).
  pointerPosition(e, pressing) {
    if (e.changedTouches !== undefined) {
      const touch = e.changedTouches[0];
      return { x: touch.clientX, y: touch.clientY };
    }
    const primaryDown = pressing ? e.buttons === 1 : (e.buttons & 1) === 1;
    return primaryDown ? { x: e.clientX, y: e.clientY } : { x: -1, y: -1 };
  }
}

// Leaving a number input, or Enter in it, takes its text as the real value; Enter
// also gives up the focus. A disabled control's input shows its value again instead.
function TakeTypedValue(control, input) {
  control._typedInput = input;
  const take = () => {
    if (control._disabled) {
      input.value = control.displayText(control._value);
    } else {
      control.setValue(control.toNormalized(Number(input.value)));
    }
  };
  input.addEventListener('blur', take);
  input.addEventListener('keydown', (e) => {
    if (e.keyCode === 13) {
      take();
      input.blur();
    }
  });
}

// Number input of a fader or knob: shows the rounded real value, takes typed ones.
function BindValueInput(control, input) {
  if (input === null) {
    return;
  }
  input.addEventListener('click', () => {
    if (!control._disabled) {
      input.select();
    }
  });
  TakeTypedValue(control, input);
}

class iVerticalFader extends iDraggable {
  constructor(options) {
    super(options);
    this._valueInput = document.getElementById(options.inputValueId);
    const element = this._domElement;
    const isEmbeddedObject = element.tagName === 'OBJECT' && element.contentDocument !== null;
    this._faderBody = isEmbeddedObject ? element.contentDocument : element;
    this._cursor = this._faderBody.querySelector('.cursor');
    BindValueInput(this, this._valueInput);
    window.addEventListener('resize', () => this.updateFader());
    this.setValue(this._value);
    // A drag over the fader's full height sweeps the whole range.
    this._gearing = 0.5;
  }

  updateFader() {
    if (this._cursor === null) {
      return;
    }
    const travel = this._domElement.offsetHeight - this._cursor.offsetHeight;
    this._cursor.style.transform = 'translateY(' + -this._value * travel + 'px)';
  }

  setValue(value) {
    super.setValue(value);
    this.updateFader();
    if (this._valueInput !== null) {
      this._valueInput.value = this.displayText(this._value);
    }
  }
}

class iRotatingKnob extends iDraggable {
  constructor(options) {
    super(options);
    this._valueInput = document.getElementById(options.inputValueId);
    this._rotator = this._domElement.querySelector('.rotator');
    BindValueInput(this, this._valueInput);
    this.setValue(this._value);
    this._gearing = 2;
  }

  updateKnob() {
    if (this._rotator !== null) {
      this._rotator.style.transform = 'rotate(' + (-135 + 270 * this._value) + 'deg)';
    }
  }

  setValue(value) {
    super.setValue(value);
    this.updateKnob();
    if (this._valueInput !== null) {
      this._valueInput.value = this.displayText(this._value);
    }
  }
}

// A number input that can also be dragged; on touch a short tap opens the keyboard.
class iDraggableInput extends iDraggable {
  constructor(options) {
    super(options);
    const input = this._domElement;
    this._touchStartTime = 0;
    this._touchStartX = 0;
    this._touchStartY = 0;
    this._touchMoved = false;

    this.inputTouchStart = (e) => {
      const touch = e.changedTouches[0];
      this._touchStartTime = Date.now();
      this._touchStartX = touch.clientX;
      this._touchStartY = touch.clientY;
      this._touchMoved = false;
      e.preventDefault();
      this.touchMouseStart(e);
    };
    this.inputTouchMove = (e) => {
      if (this._captured && e.changedTouches !== undefined) {
        const touch = e.changedTouches[0];
        if (Math.abs(touch.clientX - this._touchStartX) > 5 || Math.abs(touch.clientY - this._touchStartY) > 5) {
          this._touchMoved = true;
        }
      }
      this.touchMouseMove(e);
    };
    this.inputTouchEnd = (e) => {
      if (!this._touchMoved && Date.now() - this._touchStartTime < 200) {
        input.focus();
        setTimeout(() => input.select(), 10);
      }
      this.touchMouseUp(e);
    };
    input.removeEventListener('touchstart', this.touchMouseStart, { passive: false });
    input.removeEventListener('touchend', this.touchMouseUp);
    document.removeEventListener('touchmove', this.touchMouseMove, { passive: false });
    input.addEventListener('touchstart', this.inputTouchStart, { passive: false });
    document.addEventListener('touchmove', this.inputTouchMove, { passive: false });
    input.addEventListener('touchend', this.inputTouchEnd);

    input.addEventListener('click', (e) => {
      if (e.detail !== 0) {
        input.select();
      }
    });
    TakeTypedValue(this, input);
    this.setValue(this._value);
  }

  setValue(value) {
    const input = this._domElement;
    const real = this.fromNormalized(value);
    if (input.hasAttribute('min') && real < Number(input.getAttribute('min'))) {
      value = this.toNormalized(Number(input.getAttribute('min')));
    } else if (input.hasAttribute('max') && real > Number(input.getAttribute('max'))) {
      value = this.toNormalized(Number(input.getAttribute('max')));
    }
    super.setValue(value);
    input.value = this.displayText(this._value);
  }
}

class iSwitch extends iControl {
  constructor(options) {
    super(options);
    this._domElement.addEventListener('click', () => {
      if (this._disabled) {
        return;
      }
      this.setValue(this._value === 0 ? 1 : 0);
      this.updateSwitch();
      this._domElement.blur();
    });
  }

  updateSwitch() {
    const element = this._domElement;
    const on = this._value === 1;
    if (element.type === 'checkbox') {
      element.checked = on;
    } else {
      element.classList.toggle('on', on);
    }
  }

  setValue(value) {
    super.setValue(value);
    this.updateSwitch();
  }
}

class iSelect extends iControl {
  constructor(options) {
    super(options);
    // The change that setValue raises is not a choice: taking it would snap the value
    // to an option while it is still being shared, and two controls of the parameter
    // would hand the snapped and the unsnapped value back and forth for ever.
    // Only the select gives up the focus, so typing in another field goes on.
    this._domElement.addEventListener('change', () => {
      if (this._disabled || this._raisingChange) {
        return;
      }
      this._domElement.blur();
      this.setValue(this.toNormalized(Number(this._domElement.value)));
    });
  }

  setValue(value) {
    if (!Number.isNaN(value)) {
      this._domElement.value = String(Math.round(this.fromNormalized(ClampUnit(value))));
    }
    super.setValue(value);
  }
}

// A button that sends 1 and then 0 on each click.
class iButton extends iControl {
  constructor(options) {
    super(options);
    this._domElement.addEventListener('click', () => {
      if (this._disabled) {
        return;
      }
      this.setValue(1);
      this.setValue(0);
    });
  }
}

// A radio input, checked while the parameter's real value equals its own value.
class iRadio extends iControl {
  constructor(options) {
    super(options);
    // A click, not "change": setValue raises "change" itself, while the tick may still
    // show the old value.
    this._domElement.addEventListener('click', () => {
      if (this._disabled || !this._domElement.checked) {
        return;
      }
      this.setValue(this.toNormalized(Number(this._domElement.value)));
    });
    this.updateRadio();
  }

  updateRadio() {
    this._domElement.checked = Number(this._domElement.value) === Math.round(this.fromNormalized(this._value));
  }

  setValue(value) {
    super.setValue(value);
    this.updateRadio();
  }
}

// A text input whose typed value is the parameter's real value.
class iText extends iControl {
  constructor(options) {
    super(options);
    TakeTypedValue(this, this._domElement);
    this.setValue(this._value);
  }

  setValue(value) {
    super.setValue(value);
    this._domElement.value = this.displayText(this._value);
  }
}

// A meter of lit segments; values in whole dB, held peak, falling bar.
class iSegmentMeter extends iControl {
  constructor(options) {
    super({ id: options.id, messageId: options.messageId });
    const numberOr = (text, fallback) => (text === null || text === undefined ? fallback : Number(text));
    this._minVal = Number(options.minVal);
    this._maxVal = Number(options.maxVal);
    this._zeroVal = numberOr(options.zeroVal, this._minVal);
    this._decayTime = numberOr(options.decayTime, 100);
    this._segments = Array.from(this._domElement.children);
    this._nrSegments = numberOr(options.nrSegments, this._segments.length);
    this._value = this._minVal - 1;
    this._peak = this._minVal;
    this._updateScheduled = false;
    setInterval(() => this.decayValue(), this._decayTime);
    setInterval(() => this.decayPeakValue(), 3000);
  }

  setValue(v) {
    v = Math.floor(v);
    let changed = false;
    if (v > this._value) {
      this._value = v;
      changed = true;
    }
    if (v > this._peak) {
      this._peak = v;
      changed = true;
    }
    if (changed) {
      this.scheduleUpdate();
    }
  }

  decayValue() {
    if (this._value > this._minVal) {
      this._value -= 1;
      this.scheduleUpdate();
    }
  }

  decayPeakValue() {
    if (this._peak > this._minVal) {
      this._peak = this._minVal;
      this.scheduleUpdate();
    }
  }

  scheduleUpdate() {
    if (this._updateScheduled) {
      return;
    }
    this._updateScheduled = true;
    requestAnimationFrame(() => {
      this._updateScheduled = false;
      this.updateMeter();
    });
  }

  updateMeter() {
    const zero = this._zeroVal;
    const value = this._value;
    const peakShown = this._peak > this._minVal;
    for (const segment of this._segments) {
      const s = Number(segment.getAttribute('data-value'));
      const lit = (zero <= s && s <= value) || (value <= s && s <= zero) || (peakShown && s === this._peak);
      segment.classList.toggle('meter-on', lit);
    }
  }
}

// A needle meter drawn in SVG: ticks (comma-separated dB values) along an arc, the
// needle at the received dB value, red from redifabove dB up. Shape "half" sweeps
// 180 degrees, any other shape 90.
class iNeedleVUMeter extends iControl {
  constructor(options) {
    super({ id: options.id, messageId: options.messageId });
    this._ticks = (options.ticks || '-20,-10,-7,-5,-3,0,3').split(',').map(Number);
    this._minVal = Math.min(...this._ticks);
    this._maxVal = Math.max(...this._ticks);
    this._redIfAbove =
      options.redifabove === null || options.redifabove === undefined ? Infinity : Number(options.redifabove);
    this._sweep = options.shape === 'half' ? 180 : 90;
    this._value = this._minVal;
    this.buildMeter();
    this.updateNeedle();
  }

  angleOf(db) {
    const clamped = Math.min(this._maxVal, Math.max(this._minVal, db));
    const r = (clamped - this._minVal) / (this._maxVal - this._minVal || 1);
    return -this._sweep / 2 + r * this._sweep;
  }

  buildMeter() {
    const svgNs = 'http://www.w3.org/2000/svg';
    const make = (tag, attributes) => {
      const node = document.createElementNS(svgNs, tag);
      for (const [name, value] of Object.entries(attributes)) {
        node.setAttribute(name, value);
      }
      return node;
    };
    const svg = make('svg', { viewBox: '0 0 200 120', width: '100%', height: '100%' });
    for (const db of this._ticks) {
      const group = make('g', { transform: 'rotate(' + this.angleOf(db) + ' 100 110)' });
      const colour = db > this._redIfAbove ? 'red' : 'currentColor';
      group.appendChild(make('line', { x1: 100, y1: 18, x2: 100, y2: 28, stroke: colour, 'stroke-width': 2 }));
      const label = make('text', { x: 100, y: 14, 'text-anchor': 'middle', 'font-size': 10, fill: colour });
      label.textContent = String(db);
      group.appendChild(label);
      svg.appendChild(group);
    }
    this._needle = make('line', { x1: 100, y1: 110, x2: 100, y2: 22, stroke: 'currentColor', 'stroke-width': 2 });
    svg.appendChild(this._needle);
    this._domElement.appendChild(svg);
  }

  updateNeedle() {
    this._needle.setAttribute('transform', 'rotate(' + this.angleOf(this._value) + ' 100 110)');
    this._needle.setAttribute('stroke', this._value > this._redIfAbove ? 'red' : 'currentColor');
  }

  setValue(db) {
    if (Number.isNaN(db) || db === this._value) {
      return;
    }
    this._value = db;
    this.updateNeedle();
  }
}
