// The stored document as the web view shows it: loaded from the host with no
// base URL, in quirks mode, asking nothing of the network, and WebGL drawing
// in headless Chromium (the chart needs it).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir, closeBrowser, openEditor, pixelAt, readPixels } from './bench.mjs';

let editor;
before(async () => {
  editor = await openEditor();
});
after(async () => {
  await editor?.close();
  await closeBrowser();
});

test('the page shows the assembled document, in quirks mode', async () => {
  const assembled = readFileSync(join(buildDir, 'webui/index.html'), 'utf8');
  assert.equal(editor.html, assembled);
  assert.equal(await editor.page.evaluate(() => document.compatMode), 'BackCompat');
});

test('the page makes no network request, and the watch would see one', async () => {
  await editor.tick(2);
  assert.deepEqual(editor.requests, []);
  // The watch itself: a request made on purpose is seen and refused.
  await editor.page.evaluate(() => fetch('https://example.invalid/x.png').catch(() => {}));
  assert.deepEqual(editor.requests, ['https://example.invalid/x.png']);
  editor.requests.length = 0;
});

test('WebGL draws in headless Chromium: a drawn triangle shows in the screenshot', async () => {
  const page = editor.page;
  await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.id = 'webgl-probe';
    canvas.width = 64;
    canvas.height = 64;
    canvas.style.cssText = 'position:fixed;left:0;top:0;width:64px;height:64px;z-index:99999';
    document.body.appendChild(canvas);
    const gl = canvas.getContext('webgl');
    const shader = (type, source) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, source);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(
      program,
      shader(gl.VERTEX_SHADER, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'),
    );
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }'));
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    // A triangle over the lower left half of the canvas.
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.clearColor(0, 0, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  });
  const shot = await readPixels(page, { x: 0, y: 0, width: 64, height: 64 });
  assert.deepEqual(pixelAt(shot, 8, 56), [255, 0, 0, 255]); // inside the triangle
  assert.deepEqual(pixelAt(shot, 56, 8), [0, 0, 255, 255]); // cleared, outside it
  await page.evaluate(() => document.getElementById('webgl-probe').remove());
});
