// The AAX deliverable's earlier document (2.0.1): where it differs from the
// sections before it. Runs after them and before any control is made, so
// each option and override is in place for every band point and the chart.
window.documentRelease = '2.0.1';

(function () {
  // Selection: presses and wheel turns on a selected dot go on as copies; the
  // rectangle selects the dots it overlaps. The Extra panel moves only at a
  // release and a resize.
  eqPointSelection.options.passOnToSelectedDots = true;
  eqPointSelection.options.rectangleOverDots = true;
  extraPanelOptions.followsDrags = false;

  // Band points: a relative drag from the dot, a click anywhere on the point
  // opens its popup, a double-click anywhere on it switches the band.
  ieqcontrol.behaviour.relativeDragGearing = 4;
  ieqcontrol.behaviour.wholePointClicks = true;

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
  window.addEventListener('DOMContentLoaded', () => {
    updateEQControlLimits();
    // The popup's buttons and shape select go without Bootstrap's classes.
    for (const element of document.querySelectorAll('.eq-control-point .eq-control-button'))
      element.classList.remove('btn');
    for (const element of document.querySelectorAll('.eq-control-point .eq-shape-select'))
      element.classList.remove('form-select');
  });

  // Selection: after a press on a dot and after a rectangle on the chart,
  // the chart hears which dots are selected ("eqpoints:selected", the dots
  // as the event's detail). The selection section itself passes presses and
  // wheel turns on as copies and keeps the rectangle to the chart here.
  window.addEventListener('DOMContentLoaded', () => {
    const chart = document.getElementById('spectrum-chart');
    if (!chart) return;
    const announce = () =>
      chart.dispatchEvent(
        new CustomEvent('eqpoints:selected', {
          detail: Array.from(document.querySelectorAll('.eq-control-point.selected-eq-point .eq-dot')),
        }),
      );
    let drawingRectangle = false;
    // In the bubbling phase: the selection's own press handlers have run.
    document.addEventListener('mousedown', (e) => {
      const target = e.target instanceof Element ? e.target : null;
      drawingRectangle = false;
      if (!target || e.button !== 0) return;
      if (target.closest('.eq-dot')) announce();
      else drawingRectangle = chart.contains(target) && !target.closest('.eq-control-point, .eq-extra-panel');
    });
    document.addEventListener('mouseup', () => {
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
      input.removeEventListener('touchstart', this.inputTouchStart, { passive: false });
      document.removeEventListener('touchmove', this.inputTouchMove, { passive: false });
      input.removeEventListener('touchend', this.inputTouchEnd);
    }
  };

  // The chart keeps running while BYPASS is on.
  iSpectrumChart.prototype.pause = function () {};

  // The learn overlay: Continue starts the run and leaves no button; there is
  // no stop.
  learnOverlay.learn = function () {
    this.message.children[0].textContent = 'Audio learning in progress...';
    this.message.children[1].textContent = '';
    this.buttons.replaceChildren();
    this.startBars();
    SAMFUI(kMsgTagLearn, -1, '1');
  };
})();
