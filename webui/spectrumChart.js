// The spectrum chart: input/output spectra that fall slowly after each peak, the EQ curves on
// a second scale, the dynamic threshold line, a grid and a tooltip. The grid lives on a 2D
// canvas that is redrawn only on size, scale or preference changes; the layers are drawn on a
// WebGL canvas above it on every animation frame.
//
// Appearance tree (updatePreferences deep-merges a partial one over it):
//   grid.normalLine {width, color}, grid.emphasizedLine {width, color},
//   grid.frequencyMarker {color}, text.color, text.normal {font, size, weight},
//   text.emphasized {font, size, weight}, background,
//   plus decayTime (ms) and spectrumPreferences {layerId: {lineColor, fillColor, showFill,
//   lineWidth, tilt, ...}}.

class iSpectrumChart extends iControl {
  constructor(options) {
    super(options);
    const numberOr = (text, fallback) => {
      const n = Number(text);
      return Number.isFinite(n) && n !== 0 ? n : fallback;
    };

    // Options.
    this._constructionMinDb = numberOr(options.minDb, -120);
    this._constructionMaxDb = numberOr(options.maxDb, 0);
    this._decayTime = numberOr(options.decayTime, 5000);
    this._defaultTilt = numberOr(options.tilt, 0);
    this._tilts = new Map();

    // Preferences.
    this._preferences = iSpectrumChart.deepMerge(iSpectrumChart.defaultPreferences(), options.preferences || {});

    // Default scale.
    this._scales = new Map();
    this._scales.set('default', {
      minDb: this._constructionMinDb,
      maxDb: this._constructionMaxDb,
      position: 'left',
      color: this._preferences.text.color,
    });
    this._layers = new Map();
    this._layersAdded = 0;
    this._paused = false;
    this._dbStep = null;
    this._padding = { top: 30, bottom: 30, left: 40, right: 20 };
    this._cssWidth = 0;
    this._cssHeight = 0;
    this._dpr = window.devicePixelRatio || 1;
    this._clearCaches();

    // Pixel-ratio watch: a query on the ratio found now reports leaving and returning to it.
    if (window.matchMedia) {
      // Kept on the chart: a query list that is collected reports nothing.
      this._pixelRatioQuery = window.matchMedia(`(resolution: ${this._dpr}dppx)`);
      this._pixelRatioQuery.addEventListener('change', () => this._resizeCanvas());
    }

    // Canvases: the grid below, the layers above.
    const el = this._domElement;
    el.style.position = 'relative';
    el.style.backgroundColor = this._preferences.background;
    this._gridCanvas = document.createElement('canvas');
    this._glCanvas = document.createElement('canvas');
    for (const canvas of [this._gridCanvas, this._glCanvas]) {
      canvas.style.position = 'absolute';
      canvas.style.left = '0px';
      canvas.style.top = '0px';
      el.appendChild(canvas);
    }
    this._gridContext = this._gridCanvas.getContext('2d');
    this._gl = this._glCanvas.getContext('webgl', { antialias: true, alpha: true });

    // Shader program and vertex buffer.
    this._program = null;
    this._vertexBuffer = null;
    this._vertices = new Float32Array(0);
    this._setupWebGL();

    // Resize observer, then the first sizing (with the grid).
    if (window.ResizeObserver) {
      this._canvasResizeObserver = new ResizeObserver(() => this._resizeCanvas());
      this._canvasResizeObserver.observe(el);
    }
    this._resizeCanvas();

    this._startFrameLoop();
    this._setupTooltip();
  }

  static defaultPreferences() {
    return {
      grid: {
        normalLine: { width: 0.5, color: '#ccc' },
        emphasizedLine: { width: 2, color: '#999' },
        frequencyMarker: { color: '#999' },
      },
      text: {
        color: '#000',
        normal: { font: 'Arial', size: 12, weight: 'normal' },
        emphasized: { font: 'Arial', size: 14, weight: 'bold' },
      },
      background: '#ffffff',
    };
  }

  static defaultLayerPreferences() {
    return { lineColor: '#2196F3', fillColor: 'rgba(33, 150, 243, 0.3)', showFill: true };
  }

  // A copy of target in which each object value of source whose key exists in target is merged
  // recursively and any other value replaces the target's.
  static deepMerge(target, source) {
    const result = Object.assign({}, target);
    for (const key of Object.keys(source)) {
      const value = source[key];
      const isObject = value !== null && typeof value === 'object' && !Array.isArray(value);
      const targetValue = result[key];
      if (isObject && key in result && targetValue !== null && typeof targetValue === 'object')
        result[key] = iSpectrumChart.deepMerge(targetValue, value);
      else result[key] = value;
    }
    return result;
  }

  // ---- scales and layers ----

  addScale(id, options) {
    this._scales.set(
      id,
      Object.assign(
        {
          minDb: -120,
          maxDb: 0,
          position: 'right',
          color: this._preferences.text.color,
        },
        options || {},
      ),
    );
    this._resizeCanvas();
  }

  setMindB(dB, scaleId) {
    // A value that is not a number, or not below the scale's top, would leave no scale to
    // draw on (an emptied range field reaches us as 0): keep the range.
    const value = Number(dB);
    const scale = this._scale(scaleId);
    if (!Number.isFinite(value) || value >= scale.maxDb) return;
    scale.minDb = value;
    this._resizeCanvas();
  }

  addSpectrum(id, options) {
    const layer = Object.assign(
      {
        zIndex: this._layersAdded,
        scaleId: 'default',
        isDecayEnabled: true,
        frequencies: null,
        preferences: iSpectrumChart.defaultLayerPreferences(),
      },
      options || {},
    );
    layer.order = this._layersAdded++;
    layer.count = 0;
    this._resizeLayer(layer, 8192);
    layer.spreadFrequencies = null;
    layer.needsUpdate = true;
    this._layers.set(id, layer);
    this._sortLayers();
  }

  removeSpectrum(id) {
    this._layers.delete(id);
    this._sortLayers();
  }

  setTilt(dbPerOctave, layerId) {
    const tilt = Number(dbPerOctave) || 0;
    if (layerId === undefined || layerId === null) this._defaultTilt = tilt;
    else this._tilts.set(layerId, tilt);
  }

  pause(flag) {
    this._paused = !!flag;
  }

  updatePreferences(partial) {
    partial = partial || {};
    this._preferences = iSpectrumChart.deepMerge(this._preferences, partial);
    this._domElement.style.backgroundColor = this._preferences.background;
    if (partial.decayTime) this._decayTime = Number(partial.decayTime);
    if (partial.text && partial.text.color !== undefined) {
      for (const scale of this._scales.values()) scale.color = this._preferences.text.color;
    }
    const perLayer = partial.spectrumPreferences || {};
    for (const id of Object.keys(perLayer)) {
      const layer = this._layers.get(id);
      if (!layer) continue;
      const changes = Object.assign({}, perLayer[id]);
      if ('tilt' in changes) {
        this.setTilt(changes.tilt, id);
        delete changes.tilt;
      }
      layer.preferences = Object.assign({}, layer.preferences, changes);
    }
    this._drawGrid();
    this._drawFrame();
  }

  updateSpectrum(id, data, frequencies) {
    const layer = this._layers.get(id);
    if (!layer || !data) return;
    const target = Math.max(100, Math.floor(this._cssWidth - this._padding.left - this._padding.right));
    const reduced = this._downsampleData(data, frequencies, target);
    layer.frequencies = reduced.frequencies;
    const count = reduced.values.length;
    if (count !== layer.count) this._resizeLayer(layer, count);
    const freqs = this._layerFrequencies(layer);
    const tilt = this._tilts.has(id) ? this._tilts.get(id) : this._defaultTilt;
    const now = performance.now();
    for (let i = 0; i < count; ++i) {
      let v = reduced.values[i];
      v = v === null || v === undefined ? 0 : Number(v);
      if (tilt !== 0) v += tilt * Math.log2(freqs[i] / 20);
      layer.tilted[i] = v;
      if (v > layer.values[i] || !layer.isDecayEnabled) {
        layer.values[i] = v;
        layer.startValues[i] = v;
        layer.startTimes[i] = now;
      }
    }
    layer.needsUpdate = true;
  }

  // Reduces data to at most `target` values, each the maximum of its bucket.
  _downsampleData(data, frequencies, target) {
    const n = data.length;
    if (n <= target) return { values: data, frequencies: frequencies || null };
    const values = new Array(target);
    const freqs = new Array(target);
    const spread = frequencies ? null : this._bucketFrequencies(target, n);
    for (let i = 0; i < target; ++i) {
      const first = Math.floor((i / target) * n);
      const last = Math.min(n - 1, Math.floor(((i + 1) / target) * n) - 1);
      let max = data[first] === null ? 0 : data[first];
      for (let j = first + 1; j <= last; ++j) {
        const v = data[j] === null ? 0 : data[j];
        if (v > max) max = v;
      }
      values[i] = max;
      freqs[i] = frequencies ? frequencies[first] : spread[i];
    }
    return { values, frequencies: freqs };
  }

  _bucketFrequencies(target, n) {
    const key = target + ':' + n;
    let freqs = this._bucketFreqCache.get(key);
    if (!freqs) {
      freqs = new Float64Array(target);
      for (let i = 0; i < target; ++i) freqs[i] = 20 * Math.pow(1000, Math.floor((i / target) * n) / (n - 1));
      this._bucketFreqCache.set(key, freqs);
    }
    return freqs;
  }

  _resizeLayer(layer, count) {
    layer.count = count;
    layer.values = new Float64Array(count).fill(-120);
    layer.startValues = new Float64Array(count).fill(-120);
    layer.startTimes = new Float64Array(count);
    layer.tilted = new Float64Array(count);
    layer.xs = new Float32Array(count);
    layer.ys = new Float32Array(count);
  }

  // The layer's point frequencies: its own, or `count` frequencies spread on the log axis.
  _layerFrequencies(layer) {
    if (layer.frequencies) return layer.frequencies;
    if (!layer.spreadFrequencies || layer.spreadFrequencies.length !== layer.count) {
      const n = layer.count;
      layer.spreadFrequencies = new Float64Array(n);
      for (let i = 0; i < n; ++i) layer.spreadFrequencies[i] = n > 1 ? 20 * Math.pow(1000, i / (n - 1)) : 20;
    }
    return layer.spreadFrequencies;
  }

  _sortLayers() {
    this._sortedLayers = [...this._layers.values()].sort((a, b) => a.zIndex - b.zIndex || a.order - b.order);
  }

  _scale(id) {
    return this._scales.get(id) || this._scales.get('default');
  }

  // ---- mappings (CSS px relative to the chart element's top-left corner) ----

  _plotWidth() {
    return this._cssWidth - this._padding.left - this._padding.right;
  }

  _plotHeight() {
    return this._cssHeight - this._padding.top - this._padding.bottom;
  }

  _freqToX(freq) {
    return this._padding.left + ((Math.log10(freq) - Math.log10(20)) / 3) * this._plotWidth();
  }

  _xToFreq(x) {
    let freq = this._freqCache.get(x);
    if (freq === undefined) {
      freq = 20 * Math.pow(1000, (x - this._padding.left) / this._plotWidth());
      this._freqCache.set(x, freq);
    }
    return freq;
  }

  _dbToY(db, scaleId) {
    const scale = this._scale(scaleId);
    return this._padding.top + (1 - (db - scale.minDb) / (scale.maxDb - scale.minDb)) * this._plotHeight();
  }

  _yToDb(y, scaleId) {
    const scale = this._scale(scaleId);
    return scale.maxDb - ((y - this._padding.top) / this._plotHeight()) * (scale.maxDb - scale.minDb);
  }

  _cachedFreqToX(freq) {
    let x = this._xCache.get(freq);
    if (x === undefined) {
      x = this._freqToX(freq);
      this._xCache.set(freq, x);
    }
    return x;
  }

  // The first y computed within a 0.1 dB bucket serves the whole bucket.
  _cachedDbToY(db, scaleId) {
    let byDb = this._yCache.get(scaleId);
    if (!byDb) {
      byDb = new Map();
      this._yCache.set(scaleId, byDb);
    }
    const key = Math.round(db * 10);
    let y = byDb.get(key);
    if (y === undefined) {
      y = this._dbToY(db, scaleId);
      byDb.set(key, y);
    }
    return y;
  }

  _clearCaches() {
    this._xCache = new Map();
    this._freqCache = new Map();
    this._yCache = new Map();
    this._bucketFreqCache = new Map();
  }

  // ---- sizing ----

  _resizeCanvas() {
    const hasRightScale = [...this._scales.values()].some((s) => s.position === 'right');
    this._padding = { top: 30, bottom: 30, left: 40, right: hasRightScale ? 40 : 20 };
    this._dpr = window.devicePixelRatio || 1;
    const rect = this._domElement.getBoundingClientRect();
    this._cssWidth = rect.width;
    this._cssHeight = rect.height;
    for (const canvas of [this._gridCanvas, this._glCanvas]) {
      canvas.style.width = rect.width + 'px';
      canvas.style.height = rect.height + 'px';
      canvas.width = Math.round(rect.width * this._dpr);
      canvas.height = Math.round(rect.height * this._dpr);
    }
    this._gridContext.setTransform(1, 0, 0, 1, 0, 0);
    this._gridContext.scale(this._dpr, this._dpr);
    this._clearCaches();
    for (const layer of this._layers.values()) layer.needsUpdate = true;
    this._drawGrid();
  }

  // ---- frame ----

  _startFrameLoop() {
    // A page that is not seen gets no animation frames; the slow-frame timer must not go on
    // drawing for it either, so while hidden the loop waits for the next animation frame.
    const loop = () => {
      if (this._paused || document.hidden) {
        requestAnimationFrame(loop);
        return;
      }
      const start = performance.now();
      this._drawFrame();
      if (performance.now() - start > 16 && !document.hidden) setTimeout(loop, 16);
      else requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
  }

  _drawFrame() {
    const now = performance.now();
    this._beginWebGLFrame();
    for (const layer of this._sortedLayers || []) {
      const scale = this._scale(layer.scaleId);
      const scaleId = this._scales.has(layer.scaleId) ? layer.scaleId : 'default';
      if (layer.isDecayEnabled) {
        for (let i = 0; i < layer.count; ++i) {
          const startTime = layer.startTimes[i];
          if (startTime === 0) continue;
          const elapsed = now - startTime;
          layer.values[i] =
            elapsed < this._decayTime
              ? layer.startValues[i] + ((scale.minDb - layer.startValues[i]) * elapsed) / this._decayTime
              : scale.minDb;
        }
      } else if (!layer.needsUpdate) {
        this._drawLayer(layer, scale);
        continue;
      }
      const freqs = this._layerFrequencies(layer);
      for (let i = 0; i < layer.count; ++i) {
        const v = Math.min(scale.maxDb, Math.max(scale.minDb, layer.values[i]));
        layer.xs[i] = this._cachedFreqToX(freqs[i]);
        layer.ys[i] = this._cachedDbToY(v, scaleId);
      }
      layer.needsUpdate = false;
      this._drawLayer(layer, scale);
    }
  }

  // ---- tooltip ----

  _setupTooltip() {
    const ua = navigator.userAgent || '';
    const isIOS = /iPad|iPhone|iPod/.test(ua) || (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
    if (isIOS) return;
    const tip = document.createElement('div');
    Object.assign(tip.style, {
      position: 'absolute',
      display: 'none',
      background: 'rgba(0,0,0,0.8)',
      color: 'white',
      padding: '8px',
      borderRadius: '4px',
      fontSize: '12px',
      pointerEvents: 'none',
      zIndex: '1000',
    });
    this._domElement.appendChild(tip);
    this._tooltip = tip;
    this._tooltipTimer = null;

    this._glCanvas.addEventListener('mousemove', (event) => {
      clearTimeout(this._tooltipTimer);
      this._tooltipTimer = null;
      const rect = this._gridCanvas.getBoundingClientRect();
      const x = event.clientX - rect.left;
      const y = event.clientY - rect.top;
      const inside =
        x >= this._padding.left &&
        x <= this._cssWidth - this._padding.right &&
        y >= this._padding.top &&
        y <= this._cssHeight - this._padding.bottom;
      if (!inside) return;
      this._tooltipTimer = setTimeout(() => {
        tip.textContent = this._tooltipText(x, y);
        tip.style.left = x + 10 + 'px';
        tip.style.top = y + 10 + 'px';
        tip.style.display = 'block';
      }, 500);
    });
    const hide = () => {
      clearTimeout(this._tooltipTimer);
      this._tooltipTimer = null;
      tip.style.display = 'none';
    };
    this._glCanvas.addEventListener('mouseleave', hide);
    this._gridCanvas.addEventListener('mouseleave', hide);
  }

  _tooltipText(x, y) {
    const f = this._xToFreq(x);
    const freqText = f < 1000 ? Math.round(f) + 'Hz' : (f / 1000).toFixed(1) + 'kHz';
    return freqText + ', ' + this._yToDb(y).toFixed(1) + 'dB';
  }

  // ---- grid (2D canvas, CSS px) ----

  // The dB step is fixed at the first grid drawing, from the construction range and the plot
  // height of that moment.
  _calculateDbStep() {
    const minDb = this._constructionMinDb;
    const maxDb = this._constructionMaxDb;
    const span = maxDb - minDb;
    const rows = Math.floor(this._plotHeight() / 20);
    let step = 24;
    for (const candidate of [3, 6, 9, 12, 15, 18, 21, 24]) {
      if (Math.ceil(span / candidate) <= rows) {
        step = candidate;
        break;
      }
    }
    if (minDb === -maxDb) step = maxDb / Math.max(1, Math.floor(maxDb / step));
    return step;
  }

  // The label values of a scale, top to bottom, rounded to two decimals.
  _scaleLabelValues(scale) {
    const step = this._dbStep;
    const values = [];
    if (scale.minDb === -scale.maxDb) {
      const n = Math.max(1, Math.floor(scale.maxDb / step));
      const symmetricStep = scale.maxDb / n;
      for (let i = n; i >= -n; --i) values.push(i * symmetricStep);
    } else {
      for (let v = scale.maxDb; v >= scale.minDb - 0.0001; v -= step) values.push(v);
      if (scale.minDb < 0 && scale.maxDb > 0 && !values.some((v) => Math.abs(v) < 1e-9)) {
        values.push(0);
        values.sort((a, b) => b - a);
      }
    }
    return values.map((v) => Math.round(v * 100) / 100 + 0);
  }

  _font(style) {
    const family = /[",']/.test(style.font) ? style.font : '"' + style.font + '"';
    return `${style.weight} ${style.size}px ${family}`;
  }

  _drawGrid() {
    const ctx = this._gridContext;
    const prefs = this._preferences;
    const W = this._cssWidth;
    const H = this._cssHeight;
    const L = this._padding.left;
    const R = this._padding.right;
    const top = this._padding.top;
    const bottom = H - this._padding.bottom;
    if (this._dbStep === null) this._dbStep = this._calculateDbStep();

    ctx.clearRect(0, 0, W, H);
    const line = (x1, y1, x2, y2, width, color) => {
      ctx.beginPath();
      ctx.moveTo(x1, y1);
      ctx.lineTo(x2, y2);
      ctx.lineWidth = width;
      ctx.strokeStyle = color;
      ctx.stroke();
    };
    const label = (text, x, y, style, align, color) => {
      ctx.font = this._font(style);
      ctx.fillStyle = color;
      ctx.textAlign = align;
      ctx.textBaseline = 'middle';
      ctx.fillText(text, x, y);
    };
    const frequencyLabelY = H - prefs.text.normal.size;

    // Frequency markers at both ends of the axis.
    for (const [freq, text] of [
      [20, '20'],
      [20000, '20K'],
    ]) {
      const x = this._freqToX(freq);
      line(x, top, x, bottom, prefs.grid.emphasizedLine.width, prefs.grid.frequencyMarker.color);
      label(text, x, frequencyLabelY, prefs.text.emphasized, 'center', prefs.text.color);
    }

    // Decade lines; 100 Hz, 1 kHz and 10 kHz emphasised and labelled.
    const decadeLabels = new Map([
      [100, '100'],
      [1000, '1K'],
      [10000, '10K'],
    ]);
    const frequencies = [];
    for (let f = 20; f <= 100; f += 10) frequencies.push(f);
    for (let f = 200; f <= 900; f += 100) frequencies.push(f);
    for (let f = 1000; f <= 10000; f += 1000) frequencies.push(f);
    for (const f of frequencies) {
      const x = this._freqToX(f);
      const text = decadeLabels.get(f);
      if (text) {
        line(x, top, x, bottom, prefs.grid.emphasizedLine.width, prefs.grid.emphasizedLine.color);
        label(text, x, frequencyLabelY, prefs.text.emphasized, 'center', prefs.text.color);
      } else {
        line(x, top, x, bottom, prefs.grid.normalLine.width, prefs.grid.normalLine.color);
      }
    }

    // Level lines and labels of every scale.
    for (const [id, scale] of this._scales) {
      for (const value of this._scaleLabelValues(scale)) {
        const y = this._dbToY(value, id);
        const isZero = value === 0;
        line(
          L,
          y,
          W - R,
          y,
          isZero ? prefs.grid.emphasizedLine.width : 0.5,
          isZero ? '#888' : prefs.grid.normalLine.color,
        );
        const style = isZero ? prefs.text.emphasized : prefs.text.normal;
        if (scale.position === 'left') label(String(value), L - 5, y, style, 'right', scale.color);
        else label(String(value), W - R + 5, y, style, 'left', scale.color);
      }
    }

    // The construction range's two edges on the default scale.
    const xEnd = this._freqToX(20000);
    for (const db of [this._constructionMinDb, this._constructionMaxDb]) {
      const y = this._dbToY(db, 'default');
      line(L, y, xEnd, y, prefs.grid.emphasizedLine.width, prefs.grid.frequencyMarker.color);
    }
  }

  // ---- layers (WebGL, device px) ----

  _setupWebGL() {
    const gl = this._gl;
    if (!gl) return;
    const compile = (type, source) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
        console.error('Shader compile error:', gl.getShaderInfoLog(shader));
        gl.deleteShader(shader);
        return null;
      }
      return shader;
    };
    const vertexShader = compile(gl.VERTEX_SHADER, iSpectrumChart.vertexShaderSource);
    const fragmentShader = compile(gl.FRAGMENT_SHADER, iSpectrumChart.fragmentShaderSource);
    if (!vertexShader || !fragmentShader) return;
    const program = gl.createProgram();
    gl.attachShader(program, vertexShader);
    gl.attachShader(program, fragmentShader);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      console.error('Program link error:', gl.getProgramInfoLog(program));
      gl.deleteProgram(program);
      return;
    }
    this._program = program;
    this._positionLocation = gl.getAttribLocation(program, 'a_position');
    this._resolutionLocation = gl.getUniformLocation(program, 'u_resolution');
    this._colorLocation = gl.getUniformLocation(program, 'u_color');
    this._vertexBuffer = gl.createBuffer();
    gl.clearColor(0, 0, 0, 0);
  }

  _beginWebGLFrame() {
    const gl = this._gl;
    if (!gl) return;
    gl.viewport(0, 0, this._glCanvas.width, this._glCanvas.height);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
  }

  _vertexStorage(floats) {
    if (this._vertices.length < floats) this._vertices = new Float32Array(Math.max(floats, this._vertices.length * 2));
    return this._vertices;
  }

  _drawLayer(layer, scale) {
    const gl = this._gl;
    if (!gl || !this._program || layer.count === 0) return;
    const prefs = layer.preferences || {};
    const dpr = this._dpr;
    const n = layer.count;
    const xs = layer.xs;
    const ys = layer.ys;
    gl.useProgram(this._program);
    gl.uniform2f(this._resolutionLocation, this._glCanvas.width, this._glCanvas.height);
    gl.bindBuffer(gl.ARRAY_BUFFER, this._vertexBuffer);
    gl.enableVertexAttribArray(this._positionLocation);
    gl.vertexAttribPointer(this._positionLocation, 2, gl.FLOAT, false, 0, 0);

    // A colour with alpha 0 leaves every pixel as it is, so its draw is skipped (the threshold
    // layer stays invisible with 8192 points until its panel shows it).
    const fillColor = this._parseColor(prefs.fillColor);
    if (prefs.showFill && fillColor[3] > 0) {
      const bottom = this._dbToY(scale.minDb, this._scales.has(layer.scaleId) ? layer.scaleId : 'default') * dpr;
      const v = this._vertexStorage(n * 4);
      for (let i = 0; i < n; ++i) {
        v[i * 4] = xs[i] * dpr;
        v[i * 4 + 1] = ys[i] * dpr;
        v[i * 4 + 2] = xs[i] * dpr;
        v[i * 4 + 3] = bottom;
      }
      gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      gl.uniform4fv(this._colorLocation, fillColor);
      gl.bufferData(gl.ARRAY_BUFFER, v.subarray(0, n * 4), gl.DYNAMIC_DRAW);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, n * 2);
    }

    // Two triangles per segment; the half width is applied in CSS px before scaling by dpr,
    // so a line is lineWidth x dpr CSS px wide.
    const lineColor = this._parseColor(prefs.lineColor);
    if (lineColor[3] <= 0) return;
    const halfWidth = ((prefs.lineWidth || 2) * dpr) / 2;
    const v = this._vertexStorage((n - 1) * 12);
    let k = 0;
    for (let i = 0; i + 1 < n; ++i) {
      const x1 = xs[i],
        y1 = ys[i],
        x2 = xs[i + 1],
        y2 = ys[i + 1];
      const dx = x2 - x1,
        dy = y2 - y1;
      const length = Math.hypot(dx, dy);
      if (length === 0) continue;
      const nx = (-dy / length) * halfWidth;
      const ny = (dx / length) * halfWidth;
      v[k++] = (x1 + nx) * dpr;
      v[k++] = (y1 + ny) * dpr;
      v[k++] = (x1 - nx) * dpr;
      v[k++] = (y1 - ny) * dpr;
      v[k++] = (x2 + nx) * dpr;
      v[k++] = (y2 + ny) * dpr;
      v[k++] = (x1 - nx) * dpr;
      v[k++] = (y1 - ny) * dpr;
      v[k++] = (x2 - nx) * dpr;
      v[k++] = (y2 - ny) * dpr;
      v[k++] = (x2 + nx) * dpr;
      v[k++] = (y2 + ny) * dpr;
    }
    if (k === 0) return;
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    gl.uniform4fv(this._colorLocation, lineColor);
    gl.bufferData(gl.ARRAY_BUFFER, v.subarray(0, k), gl.DYNAMIC_DRAW);
    gl.drawArrays(gl.TRIANGLES, 0, k / 2);
  }

  // "rgba(r, g, b, a)", "rgb(r, g, b)" and "#rrggbb" as RGBA floats; anything else is opaque black.
  _parseColor(text) {
    const s = typeof text === 'string' ? text.trim() : '';
    let m = /^rgba\((\d+),\s*(\d+),\s*(\d+),\s*(\d+\.?\d*|\.\d+)\)$/.exec(s);
    if (m) return [m[1] / 255, m[2] / 255, m[3] / 255, parseFloat(m[4])];
    m = /^rgb\((\d+),\s*(\d+),\s*(\d+)\)$/.exec(s);
    if (m) return [m[1] / 255, m[2] / 255, m[3] / 255, 1];
    m = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(s);
    if (m) return [parseInt(m[1], 16) / 255, parseInt(m[2], 16) / 255, parseInt(m[3], 16) / 255, 1];
    return [0, 0, 0, 1];
  }
}

// Positions arrive in device px; clip space has y pointing up.
iSpectrumChart.vertexShaderSource = `
attribute vec2 a_position;
uniform vec2 u_resolution;
void main() {
  vec2 clip = a_position / u_resolution * 2.0 - 1.0;
  gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}`;

iSpectrumChart.fragmentShaderSource = `
precision mediump float;
uniform vec4 u_color;
void main() {
  gl_FragColor = u_color;
}`;
