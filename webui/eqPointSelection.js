// Several band points selected at once: press, Ctrl/Cmd toggling and a
// rectangle on the chart's background select them; dragging one selected
// point moves them all by the same normalised displacement, and the wheel on
// a selected dot changes every selected point's Q.

// One scope for the selection state; the page sees only the two names on the
// window below.
(() => {
  const SELECTED_CLASS = 'selected-eq-point';
  const SELECTION_RECT_CLASS = 'eq-selection-rect';

  let selectedPoints = [];
  let isSelecting = false;
  let isDraggingMultiple = false;
  let selectionRect = null;
  let selectionStart = null;
  let originalPositions = null;

  // How the selection behaves; the AAX deliverable's earlier document
  // (release201.js) sets its own through eqPointSelection.options.
  const options = {
    // A press or a wheel turn on a selected dot goes on to the other selected
    // dots as copies of the event, instead of moving them together and
    // changing their Q directly.
    passOnToSelectedDots: false,
    // The rectangle is measured in the chart's canvas, follows the pointer
    // only while it is over the chart and selects the points whose dots it
    // overlaps, instead of those whose centres lie within it.
    rectangleOverDots: false,
  };
  // With more than 4 selected, a wheel turn goes on to this many others.
  const kWheelPassOnLimit = 20;
  // Copies on their way to the other dots: this script's handlers leave them be.
  const passedOn = new WeakSet();

  // Handlers per point element, so that they can be removed again.
  const selectionPressHandlers = new WeakMap();
  const multiDragPressHandlers = new WeakMap();

  function isVisibleEqPoint(element) {
    return (
      element.classList.contains('eq-control-point') &&
      element.style.display !== 'none' &&
      getComputedStyle(element).display !== 'none'
    );
  }

  function visibleEqPoints() {
    return Array.from(document.querySelectorAll('.eq-control-point')).filter(isVisibleEqPoint);
  }

  // The point's ieqcontrol: the fifth registry entry for its element id.
  function eqControlOf(point) {
    const entries = GetControlById(point.id);
    return Array.isArray(entries) ? entries[4] : undefined;
  }

  function isInsidePointOrPanel(target) {
    return target instanceof Element && target.closest('.eq-control-point, .eq-extra-panel') !== null;
  }

  // A press handler in the capture phase, so that it runs before the point's
  // own; the mark attribute tells that the point carries it.
  function attachPressHandler(point, handlers, mark, onPress) {
    if (handlers.has(point)) return;
    const handler = (e) => onPress(point, e);
    handlers.set(point, handler);
    point.addEventListener('mousedown', handler, true);
    point.setAttribute(mark, 'true');
  }

  function attachSelectionHandler(point) {
    attachPressHandler(point, selectionPressHandlers, 'data-selection-listener', onSelectionPress);
  }

  function attachMultiDragHandler(point) {
    attachPressHandler(
      point,
      multiDragPressHandlers,
      'data-drag-listener',
      options.passOnToSelectedDots ? onPassOnPress : onMultiDragPress,
    );
  }

  function detachMultiDragHandler(point) {
    const handler = multiDragPressHandlers.get(point);
    if (!handler) return;
    point.removeEventListener('mousedown', handler, true);
    multiDragPressHandlers.delete(point);
    point.removeAttribute('data-drag-listener');
  }

  function attachWheelHandler(point) {
    const dot = point.querySelector('.eq-dot');
    if (!dot || dot.hasAttribute('data-wheel-listener')) return;
    dot.addEventListener('wheel', (e) => onSelectedDotWheel(point, e));
    dot.setAttribute('data-wheel-listener', 'true');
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
    const dot = point.querySelector('.eq-dot');
    if (!dot || !(e.target instanceof Node) || !dot.contains(e.target)) return;
    dot.addEventListener(
      'mousedown',
      () => {
        if (!selectedPoints.includes(point)) point.classList.remove(SELECTED_CLASS);
      },
      { once: true },
    );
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
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onRelease);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onRelease);
  }

  // A copy does not bubble, so that the page's bubbling listeners (the
  // selection's announcement among them) hear only the real event.
  function mouseCopyInit(e) {
    return {
      bubbles: false,
      cancelable: true,
      view: e.view,
      detail: e.detail,
      screenX: e.screenX,
      screenY: e.screenY,
      clientX: e.clientX,
      clientY: e.clientY,
      button: e.button,
      buttons: e.buttons,
      ctrlKey: e.ctrlKey,
      shiftKey: e.shiftKey,
      altKey: e.altKey,
      metaKey: e.metaKey,
    };
  }

  function wheelCopyInit(e) {
    return {
      deltaX: e.deltaX,
      deltaY: e.deltaY,
      deltaZ: e.deltaZ,
      deltaMode: e.deltaMode,
      bubbles: false,
      cancelable: true,
    };
  }

  function passOnToDot(point, copy) {
    const dot = point.querySelector('.eq-dot');
    if (!dot) return;
    passedOn.add(copy);
    dot.dispatchEvent(copy);
  }

  // 2.0.1: a press on the dot of a point selected with others goes, copied, to
  // the other selected dots; each one's own press captures it, and it then
  // follows the pointer's relative movement as the pressed point does.
  function onPassOnPress(point, e) {
    if (passedOn.has(e) || e.button !== 0 || selectedPoints.length < 2 || !selectedPoints.includes(point)) return;
    const dot = point.querySelector('.eq-dot');
    if (!dot || !(e.target instanceof Node) || !dot.contains(e.target)) return;
    for (const other of selectedPoints) {
      if (other !== point) passOnToDot(other, new MouseEvent(e.type, mouseCopyInit(e)));
    }
  }

  function onSelectedDotWheel(point, e) {
    if (passedOn.has(e) || selectedPoints.length < 2 || !selectedPoints.includes(point)) return;
    const others = selectedPoints.filter((other) => other !== point);
    if (options.passOnToSelectedDots) {
      const receivers = selectedPoints.length > 4 ? others.slice(0, kWheelPassOnLimit) : others;
      for (const other of receivers) {
        passOnToDot(other, new WheelEvent(e.type, { ...mouseCopyInit(e), ...wheelCopyInit(e) }));
      }
      return;
    }
    for (const other of others) {
      const control = eqControlOf(other);
      if (control) control.adjustQ(new WheelEvent('wheel', wheelCopyInit(e)));
    }
  }

  function attachHandlersToVisiblePoints() {
    for (const point of visibleEqPoints()) {
      attachSelectionHandler(point);
      attachWheelHandler(point);
    }
  }

  function attachEqPointSelection() {
    const chart = document.getElementById('spectrum-chart');
    if (!chart) return;

    // The click produced by a rectangle's own release must not clear what the
    // rectangle selected; any later press forgets this.
    let ignoreNextClick = false;
    document.addEventListener(
      'mousedown',
      () => {
        ignoreNextClick = false;
      },
      true,
    );

    // The rectangle's coordinates start at the chart's top-left corner, or its
    // canvas's.
    const originBox = () =>
      ((options.rectangleOverDots && chart.querySelector('canvas')) || chart).getBoundingClientRect();
    // The rectangle as last drawn.
    let drawnExtent = null;

    function drawRectangleTo(x, y) {
      drawnExtent = {
        left: Math.min(selectionStart.x, x),
        top: Math.min(selectionStart.y, y),
        right: Math.max(selectionStart.x, x),
        bottom: Math.max(selectionStart.y, y),
      };
      Object.assign(selectionRect.style, {
        left: drawnExtent.left + 'px',
        top: drawnExtent.top + 'px',
        width: drawnExtent.right - drawnExtent.left + 'px',
        height: drawnExtent.bottom - drawnExtent.top + 'px',
        display: 'block',
      });
    }

    chart.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || isInsidePointOrPanel(e.target)) return;
      isSelecting = true;
      clearSelection();
      const box = originBox();
      selectionStart = { x: e.clientX - box.left, y: e.clientY - box.top };
      if (!selectionRect) {
        selectionRect = document.createElement('div');
        selectionRect.className = SELECTION_RECT_CLASS;
        Object.assign(selectionRect.style, {
          position: 'absolute',
          border: '2px dashed rgb(255,205,67)',
          background: 'rgba(255, 205, 67, 0.1)',
          borderRadius: '4px',
          pointerEvents: 'none',
          zIndex: '9999',
          display: 'none',
        });
        chart.appendChild(selectionRect);
      }
      drawRectangleTo(selectionStart.x, selectionStart.y);
    });

    (options.rectangleOverDots ? chart : document).addEventListener('mousemove', (e) => {
      if (!isSelecting || !selectionRect) return;
      const box = originBox();
      drawRectangleTo(e.clientX - box.left, e.clientY - box.top);
    });

    document.addEventListener('mouseup', (e) => {
      if (!isSelecting) return;
      if (selectionRect) {
        selectionRect.remove();
        selectionRect = null;
      }
      const box = originBox();
      if (options.rectangleOverDots) {
        // The points whose dots the rectangle, as last drawn, overlaps.
        for (const point of visibleEqPoints()) {
          const dot = point.querySelector('.eq-dot');
          if (!dot) continue;
          const r = dot.getBoundingClientRect();
          if (
            r.left - box.left < drawnExtent.right &&
            r.right - box.left > drawnExtent.left &&
            r.top - box.top < drawnExtent.bottom &&
            r.bottom - box.top > drawnExtent.top
          ) {
            addToSelection(point);
          }
        }
      } else {
        // The points whose centres lie within the rectangle from the start to
        // the release.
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
      }
      attachHandlersToVisiblePoints();
      isSelecting = false;
      selectionStart = null;
      drawnExtent = null;
      ignoreNextClick = true;
    });

    document.addEventListener('click', (e) => {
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
    for (const point of document.querySelectorAll('.eq-control-point')) {
      observer.observe(point, { attributes: true, attributeFilter: ['style'] });
    }
  }

  window.attachEqPointSelection = attachEqPointSelection;
  window.addEventListener('ControlSetup', attachEqPointSelection);

  window.eqPointSelection = {
    options,
    getSelectedPoints: () => selectedPoints,
    clearSelection,
    addToSelection,
    removeFromSelection,
  };
})();
