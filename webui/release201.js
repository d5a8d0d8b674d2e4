// The AAX deliverable's earlier document (2.0.1): where it differs from the
// sections before it. Runs after them and before any control is made, so
// each override is in place for every band point and the chart.
// Sections that set themselves up differently for this document ask for it.
window.documentRelease = "2.0.1";

(function () {
  // Band points: a relative drag from the dot, a click anywhere on the point
  // opens its popup, a double-click anywhere on it switches the band.
  const kPointGearing = 4;

  // A double-click anywhere on the point but its popup switches the band,
  // ahead of the handlers the current document puts on the point.
  const replaceInheritedHandlers = ieqcontrol.prototype._replaceInheritedHandlers;
  ieqcontrol.prototype._replaceInheritedHandlers = function () {
    const popup = this._popup;
    this._domElement.addEventListener("dblclick", (e) => {
      if (popup && popup.contains(e.target)) return;
      e.stopImmediatePropagation();
      const onoff = this._controls.onoff;
      onoff.setValue(1 - onoff.getValue());
    }, true);
    replaceInheritedHandlers.call(this);
  };

  ieqcontrol.prototype._installHandlers = function () {
    const element = this._domElement;
    const dot = this._dot;
    (dot || element).addEventListener("wheel", (e) => this.adjustQ(e));
    element.addEventListener("mouseenter", () => {
      if (!this._captured) element.style.cursor = "move";
    });
    element.addEventListener("click", (e) => {
      e.stopPropagation();
      this.showControls();
    });
    if (!dot) return;

    // The base class's press: captures and keeps the start position.
    dot.addEventListener("mousedown", this.touchMouseStart);
    dot.addEventListener("touchstart", this.touchMouseStart);
    document.addEventListener("mousemove", (e) => {
      if (this._captured && e.buttons === 1) {
        e.preventDefault();
        this._moveBy(e.pageX, e.pageY, e.shiftKey, e.altKey);
      }
    });
    document.addEventListener("touchmove", (e) => {
      if (!this._captured) return;
      const touch = e.changedTouches[0];
      this._moveBy(touch.pageX, touch.pageY, e.shiftKey, e.altKey);
    });
    const release = () => {
      if (!this._captured) return;
      this._captured = false;
      element.classList.remove("captured-control");
    };
    document.addEventListener("mouseup", release);
    document.addEventListener("touchend", release);
  };

  // Adds the pointer's movement since the previous one: a point width moves
  // the frequency by 0.5 / gearing / 3, a point height the gain by 0.5 / gearing.
  ieqcontrol.prototype._moveBy = function (x, y, shift, alt) {
    const freq = this._controls.freq;
    const gain = this._controls.gain;
    let f = freq.getValue();
    let g = gain.getValue();
    if (x > 0) {
      if (this._startX > 0) f += ((x - this._startX) / this._width) * 0.5 / kPointGearing / 3;
      this._startX = x;
    }
    if (y > 0) {
      if (this._startY > 0) g += ((this._startY - y) / this._height) * 0.5 / kPointGearing;
      this._startY = y;
    }
    if (shift) f = freq.getValue();
    else if (alt) g = gain.getValue();
    freq.setValue(f);
    gain.setValue(g);
  };

  // A click outside every band point closes every popup.
  document.addEventListener("click", (e) => {
    if (e.target instanceof Element && e.target.closest(".eq-control-point")) return;
    for (const popup of document.querySelectorAll(".eq-control-point .eq-controls-container"))
      popup.style.display = "none";
  });

  // Band point limits: set once in the set-up; a window resize scales them by
  // the change of the window's width, and a point moves only when its values
  // next change.
  const setLimitsFromChart = updateEQControlLimits;
  let limitsWindowWidth = 0;
  updateEQControlLimits = function () {
    if (limitsWindowWidth === 0) {
      if (!document.chart) return;
      setLimitsFromChart();
      limitsWindowWidth = window.innerWidth;
      return;
    }
    const ratio = window.innerWidth / limitsWindowWidth;
    limitsWindowWidth = window.innerWidth;
    for (const point of bandPoints()) {
      point.setXAxisPxLimits(point._xLower * ratio, point._xUpper * ratio);
      point.setYAxisPxLimits(point._yLower * ratio, point._yUpper * ratio);
    }
  };
  window.addEventListener("DOMContentLoaded", () => {
    updateEQControlLimits();
    // The popup's buttons and shape select go without Bootstrap's classes.
    for (const element of document.querySelectorAll(".eq-control-point .eq-control-button"))
      element.classList.remove("btn");
    for (const element of document.querySelectorAll(".eq-control-point .eq-shape-select"))
      element.classList.remove("form-select");
  });

  // Selection: after a press on a dot and after a rectangle on the chart,
  // the chart hears which dots are selected ("eqpoints:selected", the dots
  // as the event's detail). The selection section itself passes presses and
  // wheel turns on as copies and keeps the rectangle to the chart here.
  window.addEventListener("DOMContentLoaded", () => {
    const chart = document.getElementById("spectrum-chart");
    if (!chart) return;
    const announce = () => chart.dispatchEvent(new CustomEvent("eqpoints:selected", {
      detail: Array.from(document.querySelectorAll(".eq-control-point.selected-eq-point .eq-dot")),
    }));
    let drawingRectangle = false;
    // In the bubbling phase: the selection's own press handlers have run.
    document.addEventListener("mousedown", (e) => {
      const target = e.target instanceof Element ? e.target : null;
      drawingRectangle = false;
      if (!target || e.button !== 0) return;
      if (target.closest(".eq-dot")) announce();
      else drawingRectangle = chart.contains(target) && !target.closest(".eq-control-point, .eq-extra-panel");
    });
    document.addEventListener("mouseup", () => {
      if (!drawingRectangle) return;
      drawingRectangle = false;
      announce();
    });
  });

  // Number inputs: no touch handling (no tap to focus).
  const DraggableInput = iDraggableInput;
  iDraggableInput = class extends DraggableInput {
    constructor(options) {
      super(options);
      const input = this._domElement;
      input.removeEventListener("touchstart", this.inputTouchStart, { passive: false });
      document.removeEventListener("touchmove", this.inputTouchMove, { passive: false });
      input.removeEventListener("touchend", this.inputTouchEnd);
    }
  };

  // The chart keeps running while BYPASS is on.
  iSpectrumChart.prototype.pause = function () {};

  // The learn overlay: Continue starts the run and leaves no button; there is
  // no stop.
  learnOverlay.learn = function () {
    this.message.children[0].textContent = "Audio learning in progress...";
    this.message.children[1].textContent = "";
    this.buttons.replaceChildren();
    this.startBars();
    SAMFUI(kMsgTagLearn, -1, "1");
  };
})();
