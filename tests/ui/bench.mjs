// The browser side of the editor workbench: shows the editor of a running
// zc-editor-host process in Debian's Chromium, standing in for the platform
// web view. It adds the host's scripts before any document, delivers what the
// page posts as its JSON text, loads the document the host hands over, runs
// the host's scripts in order and reports navigation and new-window requests.
// API: tests/ui/README.md.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = process.env.ZC_BUILD_DIR ? resolve(process.env.ZC_BUILD_DIR) : join(repoRoot, 'build');
export const hostPath = join(buildDir, 'tools/editor-host/zc-editor-host');
export const chromiumPath = process.env.ZC_CHROMIUM ?? '/usr/bin/chromium';

// Root in CI needs --no-sandbox; SwiftShader gives WebGL without a GPU; the
// rest keeps the browser from reaching for the network on its own, and the
// resolver rule makes sure no host name resolves if something still tries.
export const chromiumArgs = [
  '--no-sandbox',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-domain-reliability',
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-popup-blocking',
  '--host-resolver-rules=MAP * ~NOTFOUND',
];

// Chromium's longest URL: the document travels as one data: URL, so it may
// have about 1.5 MB.
const kMaxUrlLength = 2 * 1024 * 1024;

// How long the document's load may take before openEditor gives up.
export const kDocumentLoadTimeout = 180_000;

// How many of the host's latest scripts an editor keeps (see editor.scripts).
const kScriptLogLength = 5000;

let browserPromise = null;

// One browser per process (a test file), shared by every editor it opens.
export function launchBrowser({ headless = true } = {}) {
  if (!browserPromise) {
    // launch() gives the browser a fresh profile folder of its own.
    browserPromise = chromium.launch({ executablePath: chromiumPath, headless, args: chromiumArgs });
  }
  return browserPromise;
}

export async function closeBrowser() {
  if (!browserPromise) return;
  const browser = await browserPromise;
  browserPromise = null;
  pixelPagePromise = null;
  await browser.close();
}

// What the page gets before anything else: new-window requests (window.open
// and links aimed at a new window) put to the host first; a request the host
// leaves unhandled opens the way the browser would open it.
const webViewScript = `(() => {
  // Every posted message goes through here; the count lets flush() wait
  // until the driver has received all of them.
  let posted = 0;
  Object.defineProperty(window, '__zcPost', { value: (m) => {
    posted += 1;
    window.__zcWebMessage(JSON.stringify(m) ?? 'null');
  } });
  Object.defineProperty(window, '__zcPostedCount', { get: () => posted });
  const openWindow = window.open.bind(window);
  window.open = function (url, target, features) {
    let uri = String(url ?? '');
    try { uri = new URL(uri, document.baseURI).href; } catch (e) {}
    window.__zcNewWindow(uri).then((handled) => { if (!handled) openWindow(url, target, features); });
    return null;
  };
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || !(e.target instanceof Element)) return;
    const link = e.target.closest('a[href][target]');
    if (!link || ['', '_self', '_top', '_parent'].includes(link.target)) return;
    e.preventDefault();
    window.open(link.href, link.target);
  });
})();`;

// WebView2's message port, which the Windows form of the web view has.
const webView2PortScript = `(() => {
  window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage: (m) => window.__zcPost(m) };
})();`;

// WKWebView's stand-in: a script message handler the host registered, at
// webkit.messageHandlers.<name>, delivering what is posted as its JSON text.
const messageHandlerScript = (name) => `(() => {
  window.webkit = window.webkit || { messageHandlers: {} };
  window.webkit.messageHandlers[${JSON.stringify(name)}] = {
    postMessage: (m) => window.__zcPost(m),
  };
})();`;

class HostProcess {
  constructor(args, env, onLine) {
    this.onLine = onLine;
    this.child = spawn(hostPath, args, { env, stdio: ['pipe', 'pipe', 'inherit'] });
    this.nextId = 1;
    this.pending = new Map();
    this.exited = new Promise((resolveExit) => this.child.on('exit', (code, signal) => resolveExit({ code, signal })));
    this.exited.then(({ code, signal }) => {
      for (const { reject } of this.pending.values())
        reject(new Error(`editor host ended (code ${code}, signal ${signal})`));
      this.pending.clear();
    });
    this.child.stdin.on('error', () => {});
    createInterface({ input: this.child.stdout, crlfDelay: Infinity }).on('line', (line) => {
      const message = JSON.parse(line);
      if (message.type === 'reply') {
        const waiter = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (!waiter) return;
        if (message.error) waiter.reject(new Error(`editor host: ${message.error}`));
        else waiter.resolve(message);
      } else {
        this.onLine(message);
      }
    });
  }

  send(message) {
    if (this.child.stdin.writable) this.child.stdin.write(JSON.stringify(message) + '\n');
  }

  request(message) {
    const id = this.nextId++;
    return new Promise((resolveReply, reject) => {
      this.pending.set(id, { resolve: resolveReply, reject });
      this.send({ ...message, id });
    });
  }
}

export async function openEditor(options = {}) {
  const {
    channels = 2,
    sidechain = 0,
    wav = null,
    deviceScaleFactor = 1,
    viewport = { width: 1024, height: 471 },
    screen = null,
    clock = false,
    headless = true,
    desktop = false,
    deliverable = 'native',
  } = options;
  const browser = await launchBrowser({ headless });
  const dataHome = mkdtempSync(join(tmpdir(), 'zc-editor-'));
  const args = [
    '--channels',
    String(channels),
    '--sidechain',
    String(sidechain),
    '--width',
    String(viewport.width),
    '--height',
    String(viewport.height),
    '--scale',
    String(deviceScaleFactor),
  ];
  if (wav) args.push('--wav', resolve(wav));
  if (desktop) args.push('--desktop');
  if (deliverable !== 'native') args.push('--deliverable', deliverable);
  const context = await browser.newContext({ viewport, deviceScaleFactor, ...(screen ? { screen } : {}) });
  const page = await context.newPage();
  let host = null;
  let screenSession = null;
  const editor = {
    page,
    context,
    messages: [],
    scripts: [],
    newWindows: [],
    popups: [],
    requests: [],
    scriptErrors: [],
    pageErrors: [],
    bounds: null,
    visible: false,
    settings: null,
    background: null,
    // The plug-in's per-user folder (presets, preferences) lies in here.
    dataHome,
  };

  // Nothing leaves the machine: every request the page makes is recorded and
  // refused (the document itself is a data: URL, which is not a request).
  await context.route('**/*', (route) => route.abort());
  context.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith('data:') && !url.startsWith('blob:')) editor.requests.push(url);
  });
  page.on('pageerror', (error) => editor.pageErrors.push(error));
  context.on('page', (popup) => {
    if (popup !== page) editor.popups.push(popup);
  });

  let received = 0;
  let receivedWaiters = [];
  await page.exposeBinding('__zcWebMessage', (_source, json) => {
    received += 1;
    receivedWaiters = receivedWaiters.filter(({ count, resolve: wake }) =>
      received >= count ? (wake(), false) : true,
    );
    editor.messages.push(json);
    host.send({ type: 'message', json });
  });
  await page.exposeBinding('__zcNewWindow', async (_source, uri) => {
    const { handled } = await host.request({ type: 'newWindow', uri });
    editor.newWindows.push({ uri, handled });
    return handled;
  });
  await page.addInitScript(webViewScript);
  // The macOS web view has no WebView2 port; its host registers a handler.
  if (deliverable !== 'macos') await page.addInitScript(webView2PortScript);
  if (clock) await page.clock.install(clock === true ? {} : clock);

  // The host's lines are handled strictly in order: scripts to add before
  // the document, the document, scripts to run in it.
  let queue = Promise.resolve();
  const enqueue = (work) =>
    (queue = queue.then(work).catch((error) => editor.scriptErrors.push({ script: '', error })));
  let loaded;
  let loadFailed;
  const documentLoaded = new Promise((resolveLoad, rejectLoad) => {
    loaded = resolveLoad;
    loadFailed = rejectLoad;
  });
  // Scripts that arrive while the page is busy run together in one call, each
  // on its own (its errors caught and kept) and with the page's pending
  // promise work done between them, in their order.
  let batch = null;
  const runScript = (script) => {
    if (batch) {
      batch.push(script);
      return;
    }
    const scripts = (batch = [script]);
    enqueue(async () => {
      batch = null;
      const errors = await page
        .evaluate(async (list) => {
          const failures = [];
          for (let i = 0; i < list.length; ++i) {
            try {
              (0, eval)(list[i]);
            } catch (error) {
              failures.push([i, String(error && error.stack ? error.stack : error)]);
            }
            await null;
          }
          return failures;
        }, scripts)
        .catch((error) => scripts.map((_, i) => [i, String(error)]));
      for (const [i, error] of errors) editor.scriptErrors.push({ script: scripts[i], error });
    });
  };

  const handleHostLine = (message) => {
    switch (message.type) {
      case 'addScript':
        // Indirect eval: the script runs at global scope, as the web view
        // runs it (its function declarations become globals).
        enqueue(() => page.addInitScript(`(0, eval)(${JSON.stringify(message.script)});`));
        break;
      case 'messageHandler':
        enqueue(() => page.addInitScript(messageHandlerScript(message.name)));
        break;
      case 'load':
        enqueue(async () => {
          editor.html = message.html;
          const url = 'data:text/html;base64,' + Buffer.from(message.html, 'utf8').toString('base64');
          try {
            if (url.length > kMaxUrlLength)
              throw new Error(`the document (${message.html.length} bytes) is too long for a data: URL`);
            // The document is large: on a machine busy with other browsers its load has
            // taken more than Playwright's default 30 s.
            await page.goto(url, { timeout: kDocumentLoadTimeout });
          } catch (error) {
            loadFailed(error);
            return;
          }
          loaded(host.request({ type: 'navigationCompleted', success: true }));
        });
        break;
      case 'execute':
        editor.scripts.push(message.script);
        if (editor.scripts.length > kScriptLogLength)
          editor.scripts.splice(0, editor.scripts.length - kScriptLogLength);
        runScript(message.script);
        break;
      case 'bounds': {
        editor.bounds = message;
        const size = {
          width: Math.max(1, Math.round((message.right - message.left) / deviceScaleFactor)),
          height: Math.max(1, Math.round((message.bottom - message.top) / deviceScaleFactor)),
        };
        enqueue(async () => {
          await page.setViewportSize(size);
          // Playwright makes the screen the viewport's size again; a chosen screen stays
          // (through a session kept open: its overrides end with it).
          if (!screen) return;
          screenSession ??= await context.newCDPSession(page);
          await screenSession.send('Emulation.setDeviceMetricsOverride', {
            ...size,
            deviceScaleFactor,
            mobile: false,
            screenWidth: screen.width,
            screenHeight: screen.height,
          });
        });
        break;
      }
      case 'visible':
        editor.visible = message.visible;
        break;
      case 'settings': {
        const { type, ...settings } = message;
        editor.settings = settings;
        break;
      }
      case 'background': {
        const { red: r, green: g, blue: b, alpha } = message;
        editor.background = { r, g, b, a: alpha / 255 };
        enqueue(async () => {
          const cdp = await context.newCDPSession(page);
          await cdp.send('Emulation.setDefaultBackgroundColorOverride', { color: editor.background });
          await cdp.detach();
        });
        break;
      }
      default:
        break;
    }
  };

  host = new HostProcess(args, { ...process.env, XDG_DATA_HOME: dataHome }, handleHostLine);
  editor.host = host;

  // Everything the page posted so far has reached the host and been handled
  // there, and everything the host has sent so far has run in the page.
  editor.flush = async () => {
    const posted = await page.evaluate(() => window.__zcPostedCount ?? 0);
    if (received < posted) await new Promise((wake) => receivedWaiters.push({ count: posted, resolve: wake }));
    await host.request({ type: 'sync' });
    await enqueue(() => {});
  };
  // Waits for n of the host's 50 ms UI ticks and what they sent.
  editor.tick = async (n = 1) => {
    for (let i = 0; i < n; ++i) await host.request({ type: 'afterTick' });
    await enqueue(() => {});
  };
  const reading = ({ index, name, value, normalised }) => ({ index, name, value, normalised });
  editor.setParam = async (index, value) => reading(await host.request({ type: 'setParam', index, value }));
  editor.setParamNormalised = async (index, normalised) =>
    reading(await host.request({ type: 'setParam', index, normalised }));
  editor.getParam = async (index) => reading(await host.request({ type: 'getParam', index }));
  editor.getParams = async () => (await host.request({ type: 'getParams' })).params.map(reading);
  editor.hostInforms = async () => (await host.request({ type: 'hostInforms' })).informs;
  editor.level = async (frequency) => {
    const { input, output } = await host.request({ type: 'level', frequency });
    return { input, output };
  };
  editor.platformCalls = async () => {
    const { hostWindow, calls } = await host.request({ type: 'platformCalls' });
    return { hostWindow, calls };
  };
  editor.setOnline = async (online) => {
    await host.request({ type: 'setOnline', online });
  };
  editor.parsedMessages = () => editor.messages.map((m) => JSON.parse(m));
  editor.clearMessages = () => {
    editor.messages.length = 0;
  };
  editor.close = async () => {
    if (host.child.exitCode === null) {
      await host.request({ type: 'close' }).catch(() => {});
      host.child.stdin.end();
      await host.exited;
    }
    await context.close();
    rmSync(dataHome, { recursive: true, force: true });
  };

  try {
    await Promise.race([
      documentLoaded,
      host.exited.then(({ code }) => {
        throw new Error(`editor host ended early (code ${code})`);
      }),
    ]);
    await enqueue(() => {});
  } catch (error) {
    await editor.close().catch(() => {});
    throw error;
  }
  return editor;
}

let pixelPagePromise = null;

// The RGBA pixels of a screenshot of page (optionally of clip, in CSS
// pixels), decoded by the browser in a page of its own so the page under
// test is left alone. Returns { width, height, data } with data a
// Uint8Array of width * height * 4 bytes, rows top to bottom.
export async function readPixels(page, clip) {
  const png = await page.screenshot(clip ? { clip } : {});
  if (!pixelPagePromise) pixelPagePromise = launchBrowser().then((b) => b.newPage());
  const decoder = await pixelPagePromise;
  const { width, height, pixels } = await decoder.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 8192) binary += String.fromCharCode(...data.subarray(i, i + 8192));
    return { width: bitmap.width, height: bitmap.height, pixels: btoa(binary) };
  }, png.toString('base64'));
  return { width, height, data: new Uint8Array(Buffer.from(pixels, 'base64')) };
}

// The [r, g, b, a] of one pixel of readPixels' result.
export function pixelAt({ width, data }, x, y) {
  const i = (y * width + x) * 4;
  return [data[i], data[i + 1], data[i + 2], data[i + 3]];
}
