// One band's point on the spectrum chart: dragged for frequency and gain, wheeled for Q,
// double-clicked to switch the band off, clicked to open its popup.
class ieqcontrol extends iDraggable {
  // How every point behaves; the AAX deliverable's earlier document (release201.js)
  // sets its own before any point is made.
  static behaviour = {
    // 0: the point's centre follows the pointer. Otherwise a drag from the dot adds the
    // pointer's movement: a point width moves the frequency by 0.5 / gearing / 3, a point
    // height the gain by 0.5 / gearing. Such a drag opens no popup: use it with
    // wholePointClicks.
    relativeDragGearing: 0,
    // A click anywhere on the point opens its popup, a click outside every point closes
    // them all, and a double-click anywhere on it but the popup switches the band;
    // otherwise the dot alone does these.
    wholePointClicks: false,
  };

  constructor(options) {
    super(options);
    const element = this._domElement;
    const indices = String(options.paramData ? options.paramData.id : element.getAttribute('data-paramid'))
      .split(',')
      .map((text) => text.trim());

    // The four value controls share the point's element; registered before the point
    // itself so that the point's id looks up as [freq, gain, q, onoff, point].
    const child = (paramIdx) => new iControl({ id: options.id, paramData: this._childDescription(paramIdx) });
    this._controls = {
      onoff: child(indices[0]),
      freq: child(indices[1]),
      gain: child(indices[2]),
      q: child(indices[3]),
    };
    for (const key of ['freq', 'gain', 'q', 'onoff']) AddControl(this._controls[key]);

    this._xLower = 0;
    this._xUpper = 0;
    this._yLower = 0;
    this._yUpper = 0;
    this._moved = false;
    this._lastFreq = -1;
    this._lastGain = -1;
    this.updateWindowDimensions();

    this._dot = element.querySelector('.eq-dot');
    this._popup = element.querySelector('.eq-controls-container');

    this._replaceInheritedHandlers();
    this._installHandlers();

    const scheduleDot = () => requestAnimationFrame(() => this.updateDot());
    this._controls.freq.setChangeCallback(scheduleDot);
    this._controls.gain.setChangeCallback(scheduleDot);
    this._controls.onoff.setChangeCallback((on) => {
      if (on < 0.5) {
        element.style.display = 'none';
      } else {
        element.style.display = 'block';
        this._hidePopup();
      }
    });

    // Hidden until the band is switched on; the style sheet hides it too, but the page
    // tells an off band by its inline style.
    element.style.display = this._controls.onoff.getValue() < 0.5 ? 'none' : 'block';
    this._hidePopup();
    this.updateDot();
  }

  // A provisional description, as the page gives its other controls: only the index is
  // known until the parameter list arrives.
  _childDescription(paramIdx) {
    return { id: paramIdx, min: null, max: null, default: null, step: null, displayType: null, label: null };
  }

  _replaceInheritedHandlers() {
    const element = this._domElement;
    if (ieqcontrol.behaviour.wholePointClicks) {
      // Ahead of the handlers below: a double-click anywhere but the popup switches the band.
      const popup = this._popup;
      element.addEventListener(
        'dblclick',
        (e) => {
          if (popup && popup.contains(e.target)) return;
          e.stopImmediatePropagation();
          const onoff = this._controls.onoff;
          onoff.setValue(1 - onoff.getValue());
        },
        true,
      );
    }
    // Relative dragging and the element-wide wheel do not apply to a point: it follows
    // the pointer, and only its dot takes the wheel.
    document.removeEventListener('mousemove', this.touchMouseMove);
    document.removeEventListener('touchmove', this.touchMouseMove);
    element.removeEventListener('wheel', this.handleWheel);
    // A press on the popup's inputs, buttons or select must not grab the point: only
    // the dot starts a drag.
    element.removeEventListener('mousedown', this.touchMouseStart);
    element.removeEventListener('touchstart', this.touchMouseStart);
    // The base class gives the point and its four value controls a double-click that
    // resets to defaults (the band would switch off). A double-click on the point itself
    // is stopped before those handlers; one inside the popup goes no further than the
    // popup; the dot's own handler stops its own.
    element.addEventListener(
      'dblclick',
      (e) => {
        if (e.target === element) e.stopImmediatePropagation();
      },
      true,
    );
    if (this._popup) this._popup.addEventListener('dblclick', (e) => e.stopPropagation());
  }

  _installHandlers() {
    const element = this._domElement;
    const dot = this._dot;
    const wheelTarget = dot || element;

    const { relativeDragGearing, wholePointClicks } = ieqcontrol.behaviour;

    wheelTarget.addEventListener('wheel', (e) => this.adjustQ(e));
    if (!wholePointClicks) {
      wheelTarget.addEventListener('dblclick', (e) => {
        e.stopPropagation();
        const onoff = this._controls.onoff;
        onoff.setValue(1 - onoff.getValue());
      });
    }

    element.addEventListener('mouseenter', () => {
      if (!this._captured) element.style.cursor = 'move';
    });
    if (wholePointClicks) {
      element.addEventListener('click', (e) => {
        e.stopPropagation();
        this.showControls();
      });
    }

    if (!dot) return;
    if (relativeDragGearing > 0) {
      this._installRelativeDrag(dot, relativeDragGearing);
      return;
    }

    const press = (x, y) => {
      this._startX = x;
      this._startY = y;
      this._captured = true;
      element.classList.add('captured-control');
      element.classList.add('selected-eq-point');
    };
    dot.addEventListener('mousedown', (e) => {
      const primaryOnly = e.buttons === 1;
      press(primaryOnly ? e.pageX : -1, primaryOnly ? e.pageY : -1);
      e.stopPropagation();
    });
    dot.addEventListener('touchstart', (e) => {
      const touch = e.changedTouches[0];
      press(touch.pageX, touch.pageY);
      e.stopPropagation();
    });

    document.addEventListener('mousemove', (e) => {
      if (!this._captured) return;
      if (e.buttons === 1) {
        e.stopPropagation();
        e.preventDefault();
        this._moveTo(e.pageX, e.pageY, e.shiftKey, e.altKey);
      }
      this._moved = true;
    });
    document.addEventListener('touchmove', (e) => {
      if (!this._captured) return;
      const touch = e.changedTouches[0];
      this._moveTo(touch.pageX, touch.pageY, e.shiftKey, e.altKey);
      this._moved = true;
    });

    const releaseOnDot = () => {
      if (this._captured) {
        this._captured = false;
        element.classList.remove('captured-control');
      }
      if (!this._moved) this.showControls();
      this._moved = false;
    };
    dot.addEventListener('mouseup', releaseOnDot);
    dot.addEventListener('touchend', releaseOnDot);

    document.addEventListener('mouseup', (e) => {
      const target = e.target;
      const inPopup = this._popup && this._popup.contains(target);
      if (inPopup || dot.contains(target)) return;
      this._captured = false;
      this._hidePopup();
    });
  }

  // A drag from the dot that adds the pointer's movement (the base class's press).
  _installRelativeDrag(dot, gearing) {
    const element = this._domElement;
    dot.addEventListener('mousedown', this.touchMouseStart);
    dot.addEventListener('touchstart', this.touchMouseStart);
    document.addEventListener('mousemove', (e) => {
      if (this._captured && e.buttons === 1) {
        e.preventDefault();
        this._moveBy(e.pageX, e.pageY, e.shiftKey, e.altKey, gearing);
      }
    });
    document.addEventListener('touchmove', (e) => {
      if (!this._captured) return;
      const touch = e.changedTouches[0];
      this._moveBy(touch.pageX, touch.pageY, e.shiftKey, e.altKey, gearing);
    });
    const release = () => {
      if (!this._captured) return;
      this._captured = false;
      element.classList.remove('captured-control');
    };
    document.addEventListener('mouseup', release);
    document.addEventListener('touchend', release);
  }

  // Relative drag: adds the pointer's movement since the previous one.
  _moveBy(x, y, shift, alt, gearing) {
    const freq = this._controls.freq;
    const gain = this._controls.gain;
    let f = freq.getValue();
    let g = gain.getValue();
    if (x > 0) {
      if (this._startX > 0) f += (((x - this._startX) / this._width) * 0.5) / gearing / 3;
      this._startX = x;
    }
    if (y > 0) {
      if (this._startY > 0) g += (((this._startY - y) / this._height) * 0.5) / gearing;
      this._startY = y;
    }
    if (shift) f = freq.getValue();
    else if (alt) g = gain.getValue();
    freq.setValue(f);
    gain.setValue(g);
  }

  // Absolute drag: the point's centre goes where the pointer is.
  _moveTo(x, y, shift, alt) {
    if (!(x > 0 && y > 0)) return;
    let f = (x - this._xLower) / (this._xUpper - this._xLower);
    f = Math.min(1, Math.max(0, f));
    let g = 1 - (y - this._yUpper) / (this._yLower - this._yUpper);
    g = Math.min(1, g);
    if (shift) f = this._controls.freq.getValue();
    else if (alt) g = this._controls.gain.getValue();
    this._controls.freq.setValue(f);
    this._controls.gain.setValue(g);
  }

  setXAxisPxLimits(lower, upper) {
    this._xLower = Number(lower);
    this._xUpper = Number(upper);
  }

  setYAxisPxLimits(lower, upper) {
    this._yLower = Number(lower);
    this._yUpper = Number(upper);
  }

  updateWindowDimensions() {
    this._windowWidth = window.innerWidth;
    this._windowHeight = window.innerHeight;
  }

  _place(f, g) {
    const left = Math.round(this._xLower + f * (this._xUpper - this._xLower)) - this._width / 2;
    const top = Math.round(this._yUpper + (1 - g) * (this._yLower - this._yUpper)) - this._height / 2;
    this._domElement.style.left = left + 'px';
    this._domElement.style.top = top + 'px';
  }

  forceUpdatePosition() {
    this._lastFreq = this._controls.freq.getValue();
    this._lastGain = this._controls.gain.getValue();
    this._place(this._lastFreq, this._lastGain);
  }

  updateDot() {
    const f = this._controls.freq.getValue();
    const g = this._controls.gain.getValue();
    if (f === this._lastFreq && g === this._lastGain) return;
    this._lastFreq = f;
    this._lastGain = g;
    this._place(f, g);
    requestAnimationFrame(() => this.updateDot());
  }

  _hidePopup() {
    if (this._popup) this._popup.style.display = 'none';
  }

  showControls() {
    for (const other of document.querySelectorAll('.eq-control-point')) {
      if (other === this._domElement) continue;
      const popup = other.querySelector('.eq-controls-container');
      if (popup) popup.style.display = 'none';
    }
    if (!this._popup) return;
    this._popup.style.display = 'block';
    this._popup.style.visibility = 'visible';
    this._popup.style.opacity = '1';
  }

  adjustQ(wheelEvent) {
    const q = this._controls.q;
    q.setValue(q.getValue() + wheelEvent.deltaY / 100 / this._gearing);
  }
}

// With whole-point clicks, a click outside every band point closes every popup.
document.addEventListener('click', (e) => {
  if (!ieqcontrol.behaviour.wholePointClicks) return;
  if (e.target instanceof Element && e.target.closest('.eq-control-point')) return;
  for (const popup of document.querySelectorAll('.eq-control-point .eq-controls-container'))
    popup.style.display = 'none';
});
