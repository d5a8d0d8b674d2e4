// The macOS deliverable's web-view set-up in Chromium: the page talks to the
// plug-in only through the WebKit message handler, the viewport meta element
// arrives once the document has been parsed, and no key leaves the page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeBrowser, openEditor } from './bench.mjs';

const kInputGain = 580;

let mac;
let native;
before(async () => {
  mac = await openEditor({ deliverable: 'macos' });
  native = await openEditor();
});
after(async () => {
  await mac?.close();
  await native?.close();
  await closeBrowser();
});

test('the page reaches the plug-in through webkit.messageHandlers.callback only', async () => {
  const page = mac.page;
  assert.deepEqual(
    await page.evaluate(() => ({
      handler: typeof window.webkit?.messageHandlers?.callback?.postMessage,
      webView2: typeof window.chrome?.webview,
      sender: IPlugSendMsg.toString(),
    })),
    {
      handler: 'function',
      webView2: 'undefined',
      sender: 'function IPlugSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }',
    },
  );
  // A value set by the page, as its controls send one.
  mac.clearMessages();
  await mac.hostInforms();
  await page.evaluate((index) => IPlugSendMsg({ msg: 'SPVFUI', paramIdx: index, value: 0.25 }), kInputGain);
  await mac.flush();
  assert.deepEqual(mac.parsedMessages(), [{ msg: 'SPVFUI', paramIdx: kInputGain, value: 0.25 }]);
  assert.equal((await mac.getParam(kInputGain)).normalised, 0.25);
  // The host is told (the output gain may follow, by the gain link).
  assert.deepEqual((await mac.hostInforms())[0], { index: kInputGain, normalised: 0.25 });
});

test('the viewport meta element is appended to the head once the document is parsed', async () => {
  const page = mac.page;
  const viewport = await page.evaluate(() => {
    const metas = [...document.querySelectorAll('meta[name="viewport"]')];
    const added = metas[metas.length - 1];
    return { count: metas.length, content: added?.content, last: document.head.lastElementChild === added };
  });
  // The document's own viewport element stays; the set-up's comes after it, last in the head.
  assert.deepEqual(viewport, {
    count: 2,
    content: 'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, shrink-to-fit=YES',
    last: true,
  });
  const ownCount = (mac.html.match(/<meta[^>]*name=["']?viewport/gi) ?? []).length;
  assert.equal(ownCount, 1);
  const nativeCount = await native.page.evaluate(() => document.querySelectorAll('meta[name="viewport"]').length);
  assert.equal(nativeCount, 1);
});

test('the space bar reaches no host window: no key leaves the page', async () => {
  for (const editor of [mac, native]) {
    await editor.page.mouse.click(500, 300);
    await editor.platformCalls();
    editor.clearMessages();
    await editor.page.keyboard.press('Space');
    await editor.page.keyboard.press('KeyA');
    await editor.flush();
  }
  assert.deepEqual(mac.messages, []);
  assert.deepEqual((await mac.platformCalls()).calls, []);
  // The Windows form, for contrast, reports both keys to the plug-in and
  // posts the space bar to the host's window.
  const keys = native
    .parsedMessages()
    .filter((m) => m.msg === 'SKPFUI')
    .map((m) => [m.keyCode, m.isUp]);
  assert.deepEqual(keys, [
    [32, false],
    [32, true],
    [65, false],
    [65, true],
  ]);
  assert.ok((await native.platformCalls()).calls.some((c) => c.call === 'keyDown' && c.key === 32));
});

test('a link for a new window goes to the browser while offline, and no window opens', async () => {
  await mac.setOnline(false);
  await mac.context.setOffline(true);
  const page = mac.page;
  await page.evaluate(() => {
    const link = document.createElement('a');
    link.id = 'manual-link';
    link.href = 'https://zendra-audio.example/manual';
    link.target = '_blank';
    link.textContent = 'manual';
    link.style.cssText = 'position:fixed;left:0;top:0;width:80px;height:30px;z-index:99999;display:block';
    document.body.appendChild(link);
  });
  await mac.platformCalls();
  await page.mouse.click(20, 15);
  await mac.flush();
  await mac.context.setOffline(false);
  await page.evaluate(() => document.getElementById('manual-link').remove());
  assert.deepEqual(mac.newWindows, [{ uri: 'https://zendra-audio.example/manual', handled: true }]);
  assert.deepEqual(mac.popups, []);
  const { hostWindow, calls } = await mac.platformCalls();
  assert.deepEqual(calls, [{ call: 'openInBrowser', window: hostWindow, uri: 'https://zendra-audio.example/manual' }]);
});
