// Several band points selected at once: press, Ctrl/Cmd toggling and a
// rectangle on the chart's background select them; dragging one selected
// point moves them all by the same normalised displacement, and the wheel on
// a selected dot changes every selected point's Q.

// One scope for the selection state; the page sees only the two names on the
// window below.
(() => {
  const SELECTED_CLASS = "selected-eq-point";
  const SELECTION_RECT_CLASS = "eq-selection-rect";

  let selectedPoints = [];
  let isSelecting = false;
  let isDraggingMultiple = false;
  let selectionRect = null;
  let selectionStart = null;
  let originalPositions = null;

  // Handlers per point element, so that they can be removed again.
  const selectionPressHandlers = new WeakMap();
  const multiDragPressHandlers = new WeakMap();

  function isVisibleEqPoint(element) {
    return element.classList.contains("eq-control-point") &&
      element.style.display !== "none" &&
      getComputedStyle(element).display !== "none";
  }

  function visibleEqPoints() {
    return Array.from(document.querySelectorAll(".eq-control-point")).filter(isVisibleEqPoint);
  }

  // The point's ieqcontrol: the fifth registry entry for its element id.
  function eqControlOf(point) {
    const entries = GetControlById(point.id);
    return Array.isArray(entries) ? entries[4] : undefined;
  }

  function isInsidePointOrPanel(target) {
    return target instanceof Element &&
      target.closest(".eq-control-point, .eq-extra-panel") !== null;
  }

  // A press handler in the capture phase, so that it runs before the point's
  // own; the mark attribute tells that the point carries it.
  function attachPressHandler(point, handlers, mark, onPress) {
    if (handlers.has(point)) return;
    const handler = (e) => onPress(point, e);
    handlers.set(point, handler);
    point.addEventListener("mousedown", handler, true);
    point.setAttribute(mark, "true");
  }

  function attachSelectionHandler(point) {
    attachPressHandler(point, selectionPressHandlers, "data-selection-listener", onSelectionPress);
  }

  function attachMultiDragHandler(point) {
    attachPressHandler(point, multiDragPressHandlers, "data-drag-listener", onMultiDragPress);
  }

  function detachMultiDragHandler(point) {
    const handler = multiDragPressHandlers.get(point);
    if (!handler) return;
    point.removeEventListener("mousedown", handler, true);
    multiDragPressHandlers.delete(point);
    point.removeAttribute("data-drag-listener");
  }

  function attachWheelHandler(point) {
    const dot = point.querySelector(".eq-dot");
    if (!dot || dot.hasAttribute("data-wheel-listener")) return;
    dot.addEventListener("wheel", (e) => onSelectedDotWheel(point, e));
    dot.setAttribute("data-wheel-listener", "true");
  }

  function addToSelection(point) {
    if (selectedPoints.includes(point)) return;
    selectedPoints.push(point);
    point.classList.add(SELECTED_CLASS);
    // The selection handler must come first on the element, so that a Ctrl/Cmd
    // press that removes the point takes the drag handler away before it runs.
    attachSelectionHandler(point);
    attachMultiDragHandler(point);
  }

  // A deselected point keeps its selection handler, so that pressing it again
  // selects it again (not only after the next handler upkeep).
  function removeFromSelection(point) {
    const index = selectedPoints.indexOf(point);
    if (index < 0) return;
    selectedPoints.splice(index, 1);
    point.classList.remove(SELECTED_CLASS);
    detachMultiDragHandler(point);
  }

  function clearSelection() {
    for (const point of selectedPoints) {
      point.classList.remove(SELECTED_CLASS);
      detachMultiDragHandler(point);
    }
    selectedPoints.length = 0;
  }

  function onSelectionPress(point, e) {
    if (e.button !== 0 || !isVisibleEqPoint(point)) return;
    if (e.ctrlKey || e.metaKey) {
      if (selectedPoints.includes(point)) {
        removeFromSelection(point);
        keepDeselectedAfterOwnPress(point, e);
      } else {
        addToSelection(point);
      }
    } else if (!selectedPoints.includes(point) || selectedPoints.length === 1) {
      clearSelection();
      addToSelection(point);
    }
    // Otherwise the point is selected with others: the press may start a
    // multi-point drag, so the selection stays.
  }

  // The point's own press on its dot marks it selected; after a Ctrl/Cmd press
  // that took it out of the selection, the mark is taken off again so that what
  // shows matches what is selected.
  function keepDeselectedAfterOwnPress(point, e) {
    const dot = point.querySelector(".eq-dot");
    if (!dot || !(e.target instanceof Node) || !dot.contains(e.target)) return;
    dot.addEventListener("mousedown", () => {
      if (!selectedPoints.includes(point)) point.classList.remove(SELECTED_CLASS);
    }, { once: true });
  }

  function onMultiDragPress(point, e) {
    if (e.button !== 0 || selectedPoints.length < 2 || !selectedPoints.includes(point)) return;
    const pressed = eqControlOf(point);
    if (!pressed) return;
    isDraggingMultiple = true;
    originalPositions = new Map();
    for (const selected of selectedPoints) {
      const control = eqControlOf(selected);
      if (control) {
        originalPositions.set(selected, {
          freq: control._controls.freq.getValue(),
          gain: control._controls.gain.getValue(),
        });
      }
    }

    const onMove = (moveEvent) => {
      const start = originalPositions.get(point);
      const dF = pressed._controls.freq.getValue() - start.freq;
      const dG = pressed._controls.gain.getValue() - start.gain;
      for (const [other, recorded] of originalPositions) {
        if (other === point) continue;
        const control = eqControlOf(other);
        if (!control) continue;
        let f = recorded.freq + dF;
        let g = recorded.gain + dG;
        if (moveEvent.shiftKey) f = recorded.freq;
        else if (moveEvent.altKey) g = recorded.gain;
        control._controls.freq.setValue(Math.min(1, Math.max(0, f)));
        control._controls.gain.setValue(Math.min(1, g));
      }
    };
    const onRelease = () => {
      isDraggingMultiple = false;
      originalPositions = null;
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onRelease);
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onRelease);
  }

  function onSelectedDotWheel(point, e) {
    if (selectedPoints.length < 2 || !selectedPoints.includes(point)) return;
    for (const other of selectedPoints) {
      if (other === point) continue;
      const control = eqControlOf(other);
      if (!control) continue;
      control.adjustQ(new WheelEvent("wheel", {
        deltaX: e.deltaX,
        deltaY: e.deltaY,
        deltaZ: e.deltaZ,
        deltaMode: e.deltaMode,
        bubbles: false,
        cancelable: true,
      }));
    }
  }

  function attachHandlersToVisiblePoints() {
    for (const point of visibleEqPoints()) {
      attachSelectionHandler(point);
      attachWheelHandler(point);
    }
  }

  function attachEqPointSelection() {
    const chart = document.getElementById("spectrum-chart");
    if (!chart) return;

    // The click produced by a rectangle's own release must not clear what the
    // rectangle selected; any later press forgets this.
    let ignoreNextClick = false;
    document.addEventListener("mousedown", () => { ignoreNextClick = false; }, true);

    chart.addEventListener("mousedown", (e) => {
      if (e.button !== 0 || isInsidePointOrPanel(e.target)) return;
      isSelecting = true;
      clearSelection();
      const box = chart.getBoundingClientRect();
      selectionStart = { x: e.clientX - box.left, y: e.clientY - box.top };
      if (!selectionRect) {
        selectionRect = document.createElement("div");
        selectionRect.className = SELECTION_RECT_CLASS;
        Object.assign(selectionRect.style, {
          position: "absolute",
          border: "2px dashed rgb(255,205,67)",
          background: "rgba(255, 205, 67, 0.1)",
          borderRadius: "4px",
          pointerEvents: "none",
          zIndex: "9999",
          display: "none",
        });
        chart.appendChild(selectionRect);
      }
      Object.assign(selectionRect.style, {
        left: selectionStart.x + "px",
        top: selectionStart.y + "px",
        width: "0px",
        height: "0px",
        display: "block",
      });
    });

    document.addEventListener("mousemove", (e) => {
      if (!isSelecting || !selectionRect) return;
      const box = chart.getBoundingClientRect();
      const x = e.clientX - box.left;
      const y = e.clientY - box.top;
      Object.assign(selectionRect.style, {
        left: Math.min(selectionStart.x, x) + "px",
        top: Math.min(selectionStart.y, y) + "px",
        width: Math.abs(x - selectionStart.x) + "px",
        height: Math.abs(y - selectionStart.y) + "px",
        display: "block",
      });
    });

    document.addEventListener("mouseup", (e) => {
      if (!isSelecting) return;
      if (selectionRect) {
        selectionRect.remove();
        selectionRect = null;
      }
      const box = chart.getBoundingClientRect();
      const endX = e.clientX - box.left;
      const endY = e.clientY - box.top;
      const left = Math.min(selectionStart.x, endX);
      const right = Math.max(selectionStart.x, endX);
      const top = Math.min(selectionStart.y, endY);
      const bottom = Math.max(selectionStart.y, endY);
      for (const point of visibleEqPoints()) {
        const r = point.getBoundingClientRect();
        const cx = r.left + r.width / 2 - box.left;
        const cy = r.top + r.height / 2 - box.top;
        if (cx >= left && cx <= right && cy >= top && cy <= bottom) addToSelection(point);
      }
      attachHandlersToVisiblePoints();
      isSelecting = false;
      selectionStart = null;
      ignoreNextClick = true;
    });

    document.addEventListener("click", (e) => {
      if (ignoreNextClick) {
        ignoreNextClick = false;
        return;
      }
      if (isSelecting || isDraggingMultiple || e.ctrlKey || e.metaKey) return;
      if (isInsidePointOrPanel(e.target)) return;
      clearSelection();
    });

    attachHandlersToVisiblePoints();
    const observer = new MutationObserver(attachHandlersToVisiblePoints);
    for (const point of document.querySelectorAll(".eq-control-point")) {
      observer.observe(point, { attributes: true, attributeFilter: ["style"] });
    }
  }

  window.attachEqPointSelection = attachEqPointSelection;
  window.addEventListener("ControlSetup", attachEqPointSelection);

  window.eqPointSelection = {
    getSelectedPoints: () => selectedPoints,
    clearSelection,
    addToSelection,
    removeFromSelection,
  };
})();
