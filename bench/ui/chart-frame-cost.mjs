// Frame cost of the spectrum chart in the full editor page: the editor host plays its test
// signal and sends 256-point spectrum messages every 50 ms; this script times every frame the
// chart's own loop draws and every spectrum message the page handles, for a while, and prints
// the figures. A measurement, not a test: run it after the main build,
//   node bench/ui/chart-frame-cost.mjs [seconds]
import { openEditor } from '../../tests/ui/bench.mjs';

const seconds = Number(process.argv[2] ?? 10);
const editor = await openEditor();
try {
  const page = editor.page;
  await page.evaluate(() => {
    const chart = document.chart;
    const frames = [];
    const updates = [];
    const intervals = [];
    const drawFrame = chart._drawFrame.bind(chart);
    // The loop calls _drawFrame once per iteration; time it as the loop's 16 ms rule sees it.
    chart._drawFrame = () => {
      const start = performance.now();
      drawFrame();
      frames.push(performance.now() - start);
    };
    const updateSpectrum = chart.updateSpectrum.bind(chart);
    chart.updateSpectrum = (...args) => {
      const start = performance.now();
      updateSpectrum(...args);
      updates.push(performance.now() - start);
    };
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      intervals.push(now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    window.chartCost = { frames, updates, intervals };
  });
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const cost = await page.evaluate(() => {
    const stats = (values) => {
      const sorted = [...values].sort((a, b) => a - b);
      const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
      const mean = sorted.reduce((s, v) => s + v, 0) / sorted.length;
      return { count: sorted.length, mean, median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
    };
    const { frames, updates, intervals } = window.chartCost;
    const layers = [...document.chart._layers.entries()].map(([id, layer]) => `${id} ${layer.count}`);
    return {
      plotWidth: document.chart._plotWidth(),
      layers,
      frame: stats(frames),
      update: stats(updates),
      frameInterval: stats(intervals.slice(1)),
    };
  });
  const line = (name, s) =>
    console.log(
      `${name.padEnd(34)} n=${String(s.count).padStart(5)}  mean ${s.mean.toFixed(3)}  ` +
        `median ${s.median.toFixed(3)}  p95 ${s.p95.toFixed(3)}  max ${s.max.toFixed(3)} ms`,
    );
  console.log(`plot width ${cost.plotWidth.toFixed(1)} CSS px; points per layer: ${cost.layers.join(', ')}`);
  line('frame (as the loop times it)', cost.frame);
  line('updateSpectrum (one layer)', cost.update);
  line('animation-frame interval', cost.frameInterval);
} finally {
  await editor.close();
}
