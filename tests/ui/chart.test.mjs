// The spectrum chart in the real editor page (editor host running the plug-in core): its model
// (downsampling, tilt, decay, scales, mappings, tooltip) and its drawing, checked by pixels read
// back from its canvases.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeBrowser, openEditor } from './bench.mjs';

// A chart of its own in the page, in a fixed box of the given CSS size, so that a case controls
// the plot size and no live spectrum lands on its layers. Returns its index in window.testCharts.
function addChart(page, { width, height, left = 0, top = 0 }) {
  return page.evaluate(
    ({ width, height, left, top }) => {
      window.testCharts = window.testCharts || [];
      // Chromium keeps 16 WebGL contexts at most and takes the oldest, the page's own chart's,
      // when a 17th is made: the charts of earlier cases give theirs up and leave the page.
      for (const old of window.testCharts) {
        if (!old._released) {
          old._gl?.getExtension('WEBGL_lose_context')?.loseContext();
          old.getDomElement().parentElement.remove();
          old._released = true;
        }
      }
      const id = 'test-chart-' + window.testCharts.length;
      const box = document.createElement('div');
      Object.assign(box.style, {
        position: 'fixed',
        left: left + 'px',
        top: top + 'px',
        width: width + 'px',
        height: height + 'px',
        zIndex: '20000',
      });
      const element = document.createElement('div');
      element.id = id;
      Object.assign(element.style, { width: '100%', height: '100%' });
      box.appendChild(element);
      document.body.appendChild(box);
      const chart = new iSpectrumChart({ id, minDb: '-120', maxDb: '0', messageId: '90' });
      chart.addScale('eqscale', { minDb: -24, maxDb: 24, position: 'right', color: '#444' });
      window.testCharts.push(chart);
      return window.testCharts.length - 1;
    },
    { width, height, left, top },
  );
}

// Runs fn(chart, arg) in the page on test chart `index`.
function onChart(page, index, fn, arg = null) {
  return page.evaluate(
    ([index, source, arg]) => {
      const chart = window.testCharts[index];
      return (0, eval)('(' + source + ')')(chart, arg);
    },
    [index, fn.toString(), arg],
  );
}

// The 256 frequencies of the plug-in's spectrum messages: 85 per decade from 20 Hz, rounded
// down to 0.1 Hz.
const messageFrequencies = Array.from({ length: 256 }, (_, i) => Math.floor(10 * 10 ** (i / 85 + Math.log10(20))) / 10);

after(async () => {
  await closeBrowser();
});

const near = (actual, expected, tolerance, what) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);

describe('spectrum chart model and drawing', () => {
  let editor;
  let page;
  const consoleErrors = [];
  before(async () => {
    editor = await openEditor();
    page = editor.page;
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(message.text());
    });
  });
  after(async () => {
    await editor?.close();
  });

  test("256 message values become one point per CSS px of plot width, at least 100, keeping each bucket's peak", async () => {
    const cases = [
      { plot: 300, points: 256 },
      { plot: 150, points: 150 },
      { plot: 60, points: 100 },
    ];
    for (const { plot, points } of cases) {
      // Left padding 40, right padding 40 with the right-hand scale.
      const index = await addChart(page, { width: plot + 80, height: 300 });
      const drawn = await onChart(
        page,
        index,
        (chart, freqs) => {
          const data = freqs.map(() => -100);
          data[200] = -10; // a single peak must survive the reduction
          chart.addSpectrum('probe', { isDecayEnabled: false, scaleId: 'default' });
          chart.updateSpectrum('probe', data, freqs);
          chart._drawFrame();
          const layer = chart._layers.get('probe');
          const values = Array.from(layer.values);
          const peak = values.indexOf(-10);
          return {
            count: layer.count,
            peaks: values.filter((v) => v === -10).length,
            others: values.filter((v) => v !== -10 && v !== -100).length,
            peakFrequency: chart._layerFrequencies(layer)[peak],
            firstX: layer.xs[0],
            x20: chart._freqToX(20),
          };
        },
        messageFrequencies,
      );
      assert.equal(drawn.count, points, `plot ${plot} px`);
      assert.equal(drawn.peaks, 1, `plot ${plot} px keeps the peak once`);
      assert.equal(drawn.others, 0, `plot ${plot} px`);
      // A bucket takes the frequency of its first value, at or below the peak's own.
      assert.ok(
        drawn.peakFrequency <= messageFrequencies[200] && drawn.peakFrequency >= messageFrequencies[197],
        `plot ${plot} px: peak at ${drawn.peakFrequency} Hz`,
      );
      near(drawn.firstX, drawn.x20, 1e-3, `plot ${plot} px: first point at 20 Hz`);
    }
  });

  test("tilt raises a value by tilt x octaves above 20 Hz, from the layer's next update on", async () => {
    const index = await addChart(page, { width: 600, height: 400 });
    const result = await onChart(page, index, (chart) => {
      chart.addSpectrum('probe', { isDecayEnabled: false });
      const freqs = [20, 1000, 20000];
      chart.updateSpectrum('probe', [0, 0, 0], freqs);
      const before = Array.from(chart._layers.get('probe').values);
      chart.setTilt(4.5, 'probe');
      const stored = Array.from(chart._layers.get('probe').values);
      chart.updateSpectrum('probe', [0, 0, 0], freqs);
      return { before, stored, after: Array.from(chart._layers.get('probe').values) };
    });
    assert.deepEqual(result.before, [0, 0, 0]);
    assert.deepEqual(result.stored, [0, 0, 0], 'a new tilt waits for the next update');
    const expected = [
      [20, 0],
      [1000, 25.4],
      [20000, 44.85],
    ];
    expected.forEach(([freq, raise], i) => near(result.after[i], raise, 0.005, `tilt at ${freq} Hz`));
  });

  test('dB step and labels by plot height; the step stays through a resize and a new range', async () => {
    const range = (from, to, step) => {
      const values = [];
      for (let v = from; v >= to; v -= step) values.push(v);
      return values;
    };
    const cases = [
      { plot: 340, step: 9, eq: [24, 12, 0, -12, -24], main: range(0, -117, 9) },
      { plot: 411, step: 6, eq: [24, 18, 12, 6, 0, -6, -12, -18, -24], main: range(0, -120, 6) },
      { plot: 800, step: 3, eq: range(24, -24, 3), main: range(0, -120, 3) },
      { plot: 100, step: 24, eq: [24, 0, -24], main: range(0, -120, 24) },
      { plot: 60, step: 24, eq: [24, 0, -24], main: range(0, -120, 24) },
    ];
    for (const { plot, step, eq, main } of cases) {
      const index = await addChart(page, { width: 600, height: plot + 60 });
      const grid = await onChart(page, index, (chart) => ({
        step: chart._dbStep,
        eq: chart._scaleLabelValues(chart._scales.get('eqscale')),
        main: chart._scaleLabelValues(chart._scales.get('default')),
      }));
      assert.equal(grid.step, step, `plot ${plot} px`);
      assert.deepEqual(grid.eq, eq, `plot ${plot} px, eqscale`);
      assert.deepEqual(grid.main, main, `plot ${plot} px, default scale`);
    }

    // Step 9 kept when the chart grows and when the range becomes -60 dB; the grid canvas shows
    // a line at each label of the default scale and none half-way between two.
    const index = await addChart(page, { width: 600, height: 400 });
    const kept = await onChart(page, index, async (chart) => {
      chart.getDomElement().parentElement.style.height = '860px';
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const grown = { height: chart._cssHeight, step: chart._dbStep };
      chart.setMindB(-60);
      const labels = chart._scaleLabelValues(chart._scales.get('default'));
      // A column between the 20 Hz and 30 Hz lines crosses only horizontal lines.
      const x = Math.round((chart._freqToX(20) + chart._freqToX(30)) / 2);
      const alphaAt = (y) => chart._gridContext.getImageData(x, Math.floor(y), 1, 1).data[3];
      return {
        grown,
        labels,
        onLines: labels.map((v) => alphaAt(chart._dbToY(v))),
        between: labels.slice(1).map((v) => alphaAt(chart._dbToY(v + 4.5))),
      };
    });
    assert.deepEqual(kept.grown, { height: 860, step: 9 });
    assert.deepEqual(kept.labels, [0, -9, -18, -27, -36, -45, -54]);
    assert.ok(
      kept.onLines.every((a) => a > 0),
      `grid lines at the labels: ${kept.onLines}`,
    );
    assert.ok(
      kept.between.every((a) => a === 0),
      `nothing between them: ${kept.between}`,
    );
  });

  test("setMindB(-60): a -90 dB value lies on the plot's lower edge; a range that is not a number or not below the top is refused", async () => {
    const index = await addChart(page, { width: 600, height: 400 });
    const result = await onChart(page, index, (chart) => {
      chart.addSpectrum('probe', { isDecayEnabled: false });
      chart.setMindB(-60);
      chart.updateSpectrum('probe', new Array(100).fill(-90));
      chart._drawFrame();
      const ys = Array.from(chart._layers.get('probe').ys);
      const ranges = [];
      for (const bad of [0, 5, NaN, '', 'abc', undefined]) {
        chart.setMindB(bad);
        ranges.push(chart._scales.get('default').minDb);
      }
      chart.setMindB('-90');
      ranges.push(chart._scales.get('default').minDb);
      chart.setMindB(-12, 'no-such-scale');
      return { ys, lowerEdge: chart._cssHeight - 30, ranges, fallback: chart._scales.get('default').minDb };
    });
    assert.ok(
      result.ys.every((y) => y === result.lowerEdge),
      `all at ${result.lowerEdge}`,
    );
    assert.deepEqual(result.ranges, [-60, -60, -60, -60, -60, -60, -90]);
    assert.equal(result.fallback, -12, 'an unknown scale id means the default scale');
  });

  test('colour texts parse to RGBA floats, anything else is opaque black', async () => {
    const cases = [
      ['rgba(255,67,205,1.)', [255, 67, 205, 1]],
      ['rgba(255, 67, 205, 0.5)', [255, 67, 205, 0.5]],
      ['rgba(0,0,0,0)', [0, 0, 0, 0]],
      ['rgba(10,20,30,.25)', [10, 20, 30, 0.25]],
      ['rgb(67, 255, 205)', [67, 255, 205, 1]],
      ['rgb(67,255,205)', [67, 255, 205, 1]],
      ['#2196F3', [0x21, 0x96, 0xf3, 1]],
      ['#fff', [0, 0, 0, 1]],
      ['red', [0, 0, 0, 1]],
      ['rgba(1,2,3)', [0, 0, 0, 1]],
      ['hsl(0, 100%, 50%)', [0, 0, 0, 1]],
      ['', [0, 0, 0, 1]],
    ];
    const index = await addChart(page, { width: 400, height: 300 });
    const parsed = await onChart(
      page,
      index,
      (chart, texts) => texts.map((t) => chart._parseColor(t)),
      cases.map(([text]) => text),
    );
    cases.forEach(([text, [r, g, b, a]], i) => {
      const expected = [r / 255, g / 255, b / 255, a];
      parsed[i].forEach((v, k) => near(v, expected[k], 1e-9, `"${text}" component ${k}`));
    });
  });

  test('a flat spectrum shows its line colour on the row of its level and its fill below; a transparent line shows nothing', async () => {
    const index = await addChart(page, { width: 600, height: 400 });
    // Plot height 340: -60 dB lies on row 200 and -30 dB on row 115.
    const rows = await onChart(page, index, (chart) => {
      chart.addSpectrum('flat', {
        isDecayEnabled: false,
        preferences: { lineColor: 'rgb(255,0,0)', fillColor: 'rgba(0,0,255,0.5)', showFill: true, lineWidth: 4 },
      });
      chart.addSpectrum('invisible', {
        isDecayEnabled: false,
        preferences: { lineColor: 'rgba(0,0,0,0)', lineWidth: 4 },
      });
      chart.updateSpectrum('flat', new Array(256).fill(-60), null);
      chart.updateSpectrum('invisible', [-30, -30], [20, 20000]);
      chart._drawFrame();
      const gl = chart._gl;
      const x = Math.round(chart._freqToX(1000));
      const read = (y) => {
        const pixel = new Uint8Array(4);
        gl.readPixels(x, gl.drawingBufferHeight - 1 - y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        return Array.from(pixel);
      };
      return {
        lineRow: chart._dbToY(-60),
        invisibleRow: chart._dbToY(-30),
        line: read(200),
        above: read(180),
        below: read(250),
        bottom: read(368),
        invisible: read(115),
        outside: read(375),
      };
    });
    assert.equal(rows.lineRow, 200);
    assert.equal(rows.invisibleRow, 115);
    assert.deepEqual(rows.line, [255, 0, 0, 255], 'line colour on its row');
    assert.deepEqual(rows.above, [0, 0, 0, 0], 'nothing above the line');
    for (const [name, pixel] of [
      ['below', rows.below],
      ['bottom', rows.bottom],
    ]) {
      assert.deepEqual(pixel.slice(0, 2), [0, 0], name);
      near(pixel[2], 128, 2, `${name}: fill blue, premultiplied`);
      near(pixel[3], 128, 2, `${name}: fill alpha`);
    }
    assert.deepEqual(rows.outside, [0, 0, 0, 0], 'no fill below the plot');
    assert.deepEqual(rows.invisible, [0, 0, 0, 0], 'rgba(0,0,0,0) draws nothing visible');
  });

  test('frame loop: after a frame of more than 16 ms the next waits for a 16 ms timer, else for the next animation frame', async () => {
    const index = await addChart(page, { width: 600, height: 400 });
    const scheduled = await onChart(page, index, async (chart) => {
      // Record how the loop schedules the iteration that follows each of this chart's frames.
      const realTimeout = window.setTimeout;
      const realFrame = window.requestAnimationFrame;
      const log = [];
      let justDrew = false;
      let slow = false;
      let took = 0;
      const drawFrame = chart._drawFrame.bind(chart);
      chart._drawFrame = () => {
        const start = performance.now();
        drawFrame();
        while (slow && performance.now() - start < 20) {
          /* a frame that takes 20 ms */
        }
        took = performance.now() - start;
        justDrew = true;
      };
      window.setTimeout = (fn, ms, ...args) => {
        if (justDrew) {
          log.push({ slow, took, via: 'timer', ms });
          justDrew = false;
        }
        return realTimeout(fn, ms, ...args);
      };
      window.requestAnimationFrame = (fn) => {
        if (justDrew) {
          log.push({ slow, took, via: 'frame' });
          justDrew = false;
        }
        return realFrame(fn);
      };
      const waitFor = (count) =>
        new Promise((resolve) => {
          const poll = () => (log.length >= count ? resolve() : realTimeout(poll, 5));
          poll();
        });
      await waitFor(3);
      slow = true;
      const fastCount = log.length;
      await waitFor(fastCount + 3);
      window.setTimeout = realTimeout;
      window.requestAnimationFrame = realFrame;
      chart._drawFrame = drawFrame;
      return log;
    });
    // A plain frame is fast unless the machine is very busy: judge each by the time it took,
    // leaving out the few that came close to 16 ms, where the loop's own timing may differ.
    const judged = scheduled.filter((s) => Math.abs(s.took - 16) > 2);
    const fast = judged.filter((s) => s.took < 16);
    const slow = judged.filter((s) => s.took > 16);
    assert.ok(scheduled.filter((s) => s.slow).length >= 3 && slow.length >= 3, JSON.stringify(scheduled));
    assert.ok(
      fast.every((s) => s.via === 'frame'),
      JSON.stringify(fast),
    );
    assert.ok(
      slow.every((s) => s.via === 'timer' && s.ms === 16),
      JSON.stringify(slow),
    );
  });

  test('frame loop: a hidden document gets no frames drawn, not even through the slow-frame timer', async () => {
    const index = await addChart(page, { width: 600, height: 400 });
    const drawn = await onChart(page, index, async (chart) => {
      // The host's hiding of the page, as the document sees it.
      let hidden = false;
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      let draws = 0;
      const drawFrame = chart._drawFrame.bind(chart);
      chart._drawFrame = () => {
        // Every frame slow, so that the loop goes on through its 16 ms timer.
        const start = performance.now();
        drawFrame();
        while (performance.now() - start < 20) {
          /* a frame that takes 20 ms */
        }
        draws += 1;
      };
      const frames = (count) =>
        new Promise((resolve) => {
          const step = () => (--count <= 0 ? resolve() : requestAnimationFrame(step));
          requestAnimationFrame(step);
        });
      await frames(5);
      const beforeHiding = draws;
      hidden = true;
      await frames(2); // a frame already under way may end
      const atHiding = draws;
      await frames(20);
      const whileHidden = draws - atHiding;
      hidden = false;
      const atShowing = draws;
      await frames(10);
      delete document.hidden;
      chart._drawFrame = drawFrame;
      return { beforeHiding, whileHidden, afterShowing: draws - atShowing };
    });
    assert.ok(drawn.beforeHiding >= 1, JSON.stringify(drawn));
    assert.equal(drawn.whileHidden, 0, JSON.stringify(drawn));
    assert.ok(drawn.afterShowing >= 1, JSON.stringify(drawn));
  });

  test('a shader that does not compile or a program that does not link is reported and only the layers go', async () => {
    const cases = [
      { fragment: 'precision mediump float; void main() { gl_FragColor = oops; }', report: 'Shader compile error:' },
      {
        fragment: 'precision mediump float; varying vec4 v_unset; void main() { gl_FragColor = v_unset; }',
        report: 'Program link error:',
      },
    ];
    for (const { fragment, report } of cases) {
      consoleErrors.length = 0;
      const saved = await page.evaluate((source) => {
        const saved = iSpectrumChart.fragmentShaderSource;
        iSpectrumChart.fragmentShaderSource = source;
        return saved;
      }, fragment);
      const index = await addChart(page, { width: 600, height: 400 });
      await page.evaluate((source) => {
        iSpectrumChart.fragmentShaderSource = source;
      }, saved);
      const drawn = await onChart(page, index, (chart) => {
        chart.addSpectrum('flat', { isDecayEnabled: false, preferences: { lineColor: 'rgb(255,0,0)', lineWidth: 4 } });
        chart.updateSpectrum('flat', new Array(256).fill(-60), null);
        chart._drawFrame();
        const gl = chart._gl;
        const pixel = new Uint8Array(4);
        gl.readPixels(300, gl.drawingBufferHeight - 1 - 200, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        const grid = chart._gridContext.getImageData(0, 0, chart._gridCanvas.width, chart._gridCanvas.height).data;
        let gridPixels = 0;
        for (let i = 3; i < grid.length; i += 4) if (grid[i] > 0) ++gridPixels;
        return { layer: Array.from(pixel), gridPixels };
      });
      assert.ok(
        consoleErrors.some((text) => text.startsWith(report)),
        `${report} in ${JSON.stringify(consoleErrors)}`,
      );
      assert.deepEqual(drawn.layer, [0, 0, 0, 0], `${report}: no layer drawn`);
      assert.ok(drawn.gridPixels > 1000, `${report}: the grid is drawn`);
    }
  });

  test("the page's chart draws what the core measures: input tones, the band's boost on the output and the eq curve's peak in its colour", async () => {
    // Band 1: Bell, 1 kHz, +12 dB, Q 2, set as a DAW would.
    for (const [index, value] of [
      [0, 1],
      [6, 4],
      [1, 1000],
      [2, 12],
      [3, 2],
    ])
      await editor.setParam(index, value);
    const readLive = () =>
      page.evaluate(() => {
        const chart = document.chart;
        chart._drawFrame();
        const eq = chart._layers.get('eq');
        const input = chart._layers.get('input');
        const output = chart._layers.get('output');
        const freqs = chart._layerFrequencies(eq);
        const nearest = (f) => {
          let best = 0;
          freqs.forEach((g, i) => {
            if (Math.abs(Math.log(g / f)) < Math.abs(Math.log(freqs[best] / f))) best = i;
          });
          return best;
        };
        let peak = 0;
        for (let i = 0; i < eq.count; ++i) if (eq.values[i] > eq.values[peak]) peak = i;
        // The rows around the eq curve's peak, read back before the canvas is presented.
        const gl = chart._gl;
        const dpr = chart._dpr;
        const x = Math.round(eq.xs[peak] * dpr);
        const rows = [];
        for (let y = Math.floor(eq.ys[peak] * dpr) - 1; y <= Math.floor(eq.ys[peak] * dpr) + 1; ++y) {
          const pixel = new Uint8Array(4);
          gl.readPixels(x, gl.drawingBufferHeight - 1 - y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
          rows.push(Array.from(pixel));
        }
        const at = (layer, f) => layer.values[nearest(f)];
        return {
          counts: [eq.count, input.count, output.count],
          peakFrequency: freqs[peak],
          peakValue: eq.values[peak],
          peakY: eq.ys[peak],
          expectedY: chart._dbToY(eq.values[peak], 'eqscale'),
          input: [700, 1000, 1400].map((f) => at(input, f)),
          boost: at(output, 1000) - at(input, 1000),
          rows,
          eqColour: chart._parseColor(eq.preferences.lineColor).map((c) => c * 255),
        };
      });
    // The spectra are analysed on the core's own thread and reach the page with the host's ticks; a
    // starved machine can take many ticks to show the new band, so the test waits on what is drawn.
    const showsTheBand = (reading) =>
      reading.input[1] > reading.input[0] + 10 && reading.input[1] > reading.input[2] + 10 && reading.boost > 6;
    const deadline = Date.now() + 180_000;
    await editor.tick(4);
    let live = await readLive();
    while (!showsTheBand(live) && Date.now() < deadline) {
      await editor.tick();
      live = await readLive();
    }
    assert.deepEqual(live.counts, [256, 256, 256], 'one point per message value on a plot wider than 256 px');
    assert.ok(live.peakFrequency > 900 && live.peakFrequency < 1100, `eq peak at ${live.peakFrequency} Hz`);
    near(live.peakValue, 12, 0.5, 'eq peak level');
    // Drawn positions come from a cache of 0.1 dB buckets: within 0.05 dB (9.3 px per dB here).
    near(live.peakY, live.expectedY, 0.5, 'eq peak drawn on the right-hand scale');
    assert.ok(
      live.input[1] > live.input[0] + 10 && live.input[1] > live.input[2] + 10,
      `the 1 kHz tone stands out of the input spectrum: ${live.input}`,
    );
    // Both spectra hold their recent peaks, so the boost shows only roughly.
    assert.ok(live.boost > 6, `output above input at 1 kHz by ${live.boost} dB`);
    // The strongest row shows the eq line's colour, drawn last; the boosted output's faint fill
    // and half-transparent line lie under its partly covered edge, hence the wide tolerance.
    const row = live.rows.reduce((a, b) => (b[3] > a[3] ? b : a));
    assert.ok(row[3] >= 128, `line coverage ${row}`);
    row.slice(0, 3).forEach((c, k) => near((c * 255) / row[3], live.eqColour[k], 40, `eq colour component ${k}`));
  });
});

describe('spectrum chart at device pixel ratio 2', () => {
  let editor;
  let page;
  before(async () => {
    editor = await openEditor({ deviceScaleFactor: 2 });
    page = editor.page;
  });
  after(async () => {
    await editor?.close();
  });

  test('mappings round-trip, backing stores are twice the CSS size, lines are lineWidth x 2 CSS px wide and grid lines keep CSS widths', async () => {
    const index = await addChart(page, { width: 601, height: 400 });
    const result = await onChart(page, index, (chart) => {
      const freqs = [20, 440, 1234, 5678.9, 20000];
      const levels = [
        ['default', [-120, -45.3, -0.01, 0]],
        ['eqscale', [-24, -17.96, 0, 18, 24]],
      ];
      const freqErrors = freqs.map((f) => Math.abs(chart._xToFreq(chart._freqToX(f)) - f) / f);
      const levelErrors = levels.flatMap(([scale, values]) =>
        values.map((v) => Math.abs(chart._yToDb(chart._dbToY(v, scale), scale) - v)),
      );

      chart.addSpectrum('flat', { isDecayEnabled: false, preferences: { lineColor: 'rgb(255,0,0)', lineWidth: 1 } });
      chart.updateSpectrum('flat', new Array(256).fill(-60), null);
      chart._drawFrame();
      const gl = chart._gl;
      const x = Math.round(chart._freqToX(1000) * 2);
      const pixel = new Uint8Array(4);
      let lineRows = 0;
      for (let y = 380; y < 420; ++y) {
        gl.readPixels(x, gl.drawingBufferHeight - 1 - y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        if (pixel[3] === 255) ++lineRows;
      }
      // A grid column between the 20 Hz and 30 Hz lines: the 0 dB line and the construction
      // maximum (both 2 CSS px wide) at y 30, the -9 dB line (0.5 CSS px) at y 55.5.
      const gx = Math.round(((chart._freqToX(20) + chart._freqToX(30)) / 2) * 2);
      const column = chart._gridContext.getImageData(gx, 0, 1, 160).data;
      // Coverage in device rows: the alpha of a column summed over a stretch of rows.
      const inked = (from, to) => {
        let coverage = 0;
        for (let y = from; y < to; ++y) coverage += column[y * 4 + 3] / 255;
        return coverage;
      };
      return {
        freqErrors,
        levelErrors,
        lineRows,
        backing: [chart._glCanvas.width, chart._glCanvas.height, chart._gridCanvas.width, chart._gridCanvas.height],
        zeroRows: inked(50, 70),
        nineRows: inked(100, 120),
      };
    });
    assert.ok(
      result.freqErrors.every((e) => e < 1e-12),
      `frequency round trips: ${result.freqErrors}`,
    );
    assert.ok(
      result.levelErrors.every((e) => e < 1e-9),
      `level round trips: ${result.levelErrors}`,
    );
    assert.deepEqual(result.backing, [1202, 800, 1202, 800]);
    assert.equal(result.lineRows, 4, 'lineWidth 1 on a ratio-2 screen: 2 CSS px, 4 device px');
    near(result.zeroRows, 4, 0.2, '0 dB line: 2 CSS px, 4 device px');
    near(result.nineRows, 1, 0.2, '-9 dB line: 0.5 CSS px, 1 device px');
  });
});

describe('spectrum chart over time (controllable clock)', () => {
  let editor;
  let page;
  before(async () => {
    editor = await openEditor({ clock: true });
    page = editor.page;
    // Time flows until paused; on a busy machine a second can pass before the pause lands.
    for (let attempt = 0; ; ++attempt) {
      try {
        await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 5000);
        break;
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
  });
  after(async () => {
    await editor?.close();
  });

  // Sets every value of a decaying probe layer (decay time 2000 ms) at the given times and reads
  // the drawn value at others; `steps` is a list of [time ms, action] with action a number
  // (update with that value) or 'read'.
  async function timeline(index, steps) {
    await onChart(page, index, (chart) => {
      chart.updatePreferences({ decayTime: 2000 });
      chart.addSpectrum('probe', {});
    });
    const reads = [];
    let now = 0;
    for (const [at, action] of steps) {
      if (at > now) await page.clock.runFor(at - now);
      now = at;
      if (action === 'read') {
        // The frame loop runs on animation frames; one more frame at exactly this time.
        reads.push(
          await onChart(page, index, (chart) => {
            chart._drawFrame();
            return chart._layers.get('probe').values[50];
          }),
        );
      } else {
        await onChart(page, index, (chart, v) => chart.updateSpectrum('probe', new Array(100).fill(v)), action);
      }
    }
    return reads;
  }

  test("a value falls in a straight line to the scale's bottom in one decay time, restarted only by a higher value", async () => {
    const cases = [
      {
        name: 'no later value',
        steps: [
          [0, -20],
          [500, 'read'],
          [1000, 'read'],
          [2000, 'read'],
          [2600, 'read'],
        ],
        expected: [-45, -70, -120, -120],
      },
      {
        name: 'a lower value at 500 ms',
        steps: [
          [0, -20],
          [500, 'read'],
          [500, -50],
          [1000, 'read'],
        ],
        expected: [-45, -70],
      },
      {
        name: 'a higher value at 500 ms',
        steps: [
          [0, -20],
          [500, 'read'],
          [500, -40],
          [1000, 'read'],
          [2500, 'read'],
        ],
        expected: [-45, -60, -120],
      },
    ];
    for (const { name, steps, expected } of cases) {
      const index = await addChart(page, { width: 600, height: 400 });
      const reads = await timeline(index, steps);
      expected.forEach((v, i) => near(reads[i], v, 1e-6, `${name}, read ${i}`));
    }
  });

  test('paused, the loop draws nothing while values are still recorded; on resume the fall continues from its start', async () => {
    const index = await addChart(page, { width: 600, height: 400 });
    await onChart(page, index, (chart) => {
      chart.updatePreferences({ decayTime: 2000 });
      chart.addSpectrum('probe', { preferences: { lineColor: 'rgb(255,0,0)', lineWidth: 4 } });
      chart.pause(true);
      chart.updateSpectrum('probe', new Array(100).fill(-20));
      // Every frame the loop draws is read back at once, before the canvas is presented.
      const drawFrame = chart._drawFrame.bind(chart);
      chart.framesSeen = [];
      chart._drawFrame = () => {
        drawFrame();
        const layer = chart._layers.get('probe');
        const gl = chart._gl;
        const pixel = new Uint8Array(4);
        gl.readPixels(
          300,
          gl.drawingBufferHeight - 1 - Math.round(layer.ys[50]),
          1,
          1,
          gl.RGBA,
          gl.UNSIGNED_BYTE,
          pixel,
        );
        chart.framesSeen.push({ value: layer.values[50], alpha: pixel[3] });
      };
    });
    const state = () =>
      onChart(page, index, (chart) => ({
        value: chart._layers.get('probe').values[50],
        frames: chart.framesSeen,
      }));
    await page.clock.runFor(1000);
    const paused = await state();
    assert.equal(paused.frames.length, 0, 'no frame while paused');
    assert.equal(paused.value, -20, 'the new value is recorded');

    await onChart(page, index, (chart) => chart.pause(false));
    await page.clock.runFor(20);
    const { frames } = await state();
    assert.ok(frames.length >= 1, 'frames again after resume');
    // 1000 to 1020 ms into a 2000 ms fall from -20 dB to -120 dB.
    const last = frames[frames.length - 1];
    assert.ok(last.value <= -70 && last.value >= -71, `value ${last.value}`);
    assert.equal(last.alpha, 255, 'drawn at its fallen level');
  });

  test('tooltip: frequency and level under a resting pointer, hidden when the pointer leaves', async () => {
    const index = await addChart(page, { width: 600, height: 400, left: 10, top: 20 });
    // Place the box so that 440 Hz falls on a whole page pixel (to layout's 1/64 px).
    const origin = await onChart(page, index, (chart) => {
      const box = chart.getDomElement().parentElement;
      const x = chart._freqToX(440);
      box.style.left = 10 + Math.ceil(x) - x + 'px';
      const rect = chart.getDomElement().getBoundingClientRect();
      return { left: rect.left, top: rect.top, x440: chart._freqToX(440), x1234: chart._freqToX(1234) };
    });
    const tooltip = () =>
      onChart(page, index, (chart) => {
        const tip = chart._tooltip;
        return { shown: tip.style.display !== 'none', text: tip.textContent, left: tip.style.left, top: tip.style.top };
      });
    const pageX440 = origin.left + origin.x440;
    near(pageX440, Math.round(pageX440), 1 / 64, '440 Hz on a whole pixel');
    const y60 = origin.top + 200; // -60 dB

    await page.mouse.move(Math.round(pageX440), y60);
    await page.clock.runFor(499);
    assert.equal((await tooltip()).shown, false, 'not before 500 ms');
    await page.clock.runFor(1);
    const shown = await tooltip();
    assert.deepEqual([shown.shown, shown.text, shown.top], [true, '440Hz, -60.0dB', '210px']);
    near(parseFloat(shown.left), origin.x440 + 10, 1 / 32, 'placed 10 px right of the pointer');

    await page.mouse.move(Math.round(origin.left + origin.x1234), origin.top + 30);
    await page.clock.runFor(500);
    assert.equal((await tooltip()).text, '1.2kHz, 0.0dB');

    // Into the left padding: no new timer, the shown tooltip stays.
    await page.mouse.move(origin.left + 20, y60);
    await page.clock.runFor(600);
    assert.deepEqual([(await tooltip()).shown, (await tooltip()).text], [true, '1.2kHz, 0.0dB']);

    // Off the chart: hidden, and a pending timer is cancelled.
    await page.mouse.move(origin.left + 300, y60);
    await page.mouse.move(origin.left + 300, origin.top + 450);
    await page.clock.runFor(600);
    assert.equal((await tooltip()).shown, false);
  });
});
