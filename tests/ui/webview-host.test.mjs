// The web-view host's additions, seen from the page: the space bar reaches
// the host's window while the editor has the keyboard, and links that ask
// for a new window go to the system's browser (recorded by the host).
import { after, before, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeBrowser, openEditor } from './bench.mjs';

let editor;
before(async () => {
  editor = await openEditor();
  await editor.page.evaluate(() => {
    const field = document.createElement('input');
    field.type = 'text';
    field.id = 'probe-text-field';
    field.style.cssText = 'position:fixed;left:0;top:0;z-index:99999';
    document.body.appendChild(field);
  });
});
after(async () => {
  await editor?.close();
  await closeBrowser();
});
beforeEach(async () => {
  await editor.page.evaluate(() => document.activeElement?.blur());
  await editor.flush();
  await editor.platformCalls(); // start each test with no recorded calls
  editor.clearMessages();
});

const keyMessages = () =>
  editor.parsedMessages().map((m) => (typeof m === 'string' ? m : `${m.msg} ${m.keyCode} ${m.isUp ? 'up' : 'down'}`));

test('keys outside and inside a text field', async (t) => {
  const cases = [
    {
      name: 'space outside a text field',
      focus: null,
      key: 'Space',
      messages: ['SKPFUI 32 down', 'kp32', 'SKPFUI 32 up'],
      hostWindowKeys: [32],
    },
    { name: 'space in a text field', focus: '#probe-text-field', key: 'Space', messages: [], hostWindowKeys: [] },
    {
      name: 'another key outside a text field',
      focus: null,
      key: 'a',
      messages: ['SKPFUI 65 down', 'SKPFUI 65 up'],
      hostWindowKeys: [],
    },
    { name: 'another key in a text field', focus: '#probe-text-field', key: 'a', messages: [], hostWindowKeys: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await editor.page.evaluate(() => document.activeElement?.blur());
      if (c.focus) await editor.page.focus(c.focus);
      await editor.platformCalls();
      editor.clearMessages();
      await editor.page.keyboard.press(c.key);
      await editor.flush();
      assert.deepEqual(keyMessages(), c.messages);
      const { hostWindow, calls } = await editor.platformCalls();
      const hostWindowKeys = calls.filter((k) => k.call === 'keyDown' && k.window === hostWindow).map((k) => k.key);
      assert.deepEqual(hostWindowKeys, c.hostWindowKeys);
      // The framework's own key handler also forwards the space key-down, to
      // its key-target window, which nothing here assigns.
      const otherCalls = calls.filter((k) => k.window !== hostWindow);
      assert.deepEqual(
        otherCalls,
        c.messages.includes('SKPFUI 32 down') ? [{ call: 'keyDown', window: 0, key: 32 }] : [],
      );
    });
  }
});

test('a page script posting the string kp32 acts as the space bar', async () => {
  await editor.page.evaluate(() => window.chrome.webview.postMessage('kp32'));
  await editor.flush();
  assert.deepEqual(editor.messages, ['"kp32"']);
  const { hostWindow, calls } = await editor.platformCalls();
  assert.deepEqual(calls, [{ call: 'keyDown', window: hostWindow, key: 32 }]);
});

async function clickLink(href) {
  await editor.page.evaluate((target) => {
    document.getElementById('probe-link')?.remove();
    const link = document.createElement('a');
    link.id = 'probe-link';
    link.href = target;
    link.target = '_blank';
    link.textContent = 'link';
    link.style.cssText = 'position:fixed;left:300px;top:0;z-index:99999;padding:10px;background:#fff';
    document.body.appendChild(link);
  }, href);
  const box = await editor.page.locator('#probe-link').boundingBox();
  await editor.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await editor.flush();
}

test('new-window links: opened in the browser online, left to the web view offline, refused unless web links', async () => {
  await clickLink('https://example.org/about');
  assert.deepEqual(editor.newWindows.at(-1), { uri: 'https://example.org/about', handled: true });
  let { hostWindow, calls } = await editor.platformCalls();
  assert.deepEqual(calls, [{ call: 'openInBrowser', window: hostWindow, uri: 'https://example.org/about' }]);

  await editor.setOnline(false);
  const popup = editor.context.waitForEvent('page');
  await clickLink('https://example.org/offline');
  assert.deepEqual(editor.newWindows.at(-1), { uri: 'https://example.org/offline', handled: false });
  await (await popup).close(); // the browser's own window, as the web view would open it
  ({ calls } = await editor.platformCalls());
  assert.deepEqual(calls, []);
  await editor.setOnline(true);

  for (const href of ['file:///etc/passwd', 'javascript:void(0)']) {
    await clickLink(href);
    assert.equal(editor.newWindows.at(-1).handled, true, href);
    ({ calls } = await editor.platformCalls());
    assert.deepEqual(calls, [], href);
  }
  assert.equal(editor.popups.length, 1); // only the offline one
});

test('the space bar in the preset-name field stays in the field', async (t) => {
  const page = editor.page;
  if (!(await page.evaluate(() => document.getElementById('presetName') !== null && typeof bootstrap === 'object'))) {
    t.skip('the page has no preset-name field');
    return;
  }
  await page.evaluate(
    () =>
      new Promise((shown) => {
        const dialog = document.getElementById('savePresetModal');
        dialog.addEventListener('shown.bs.modal', shown, { once: true });
        bootstrap.Modal.getOrCreateInstance(dialog).show();
      }),
  );
  await page.focus('#presetName');
  await editor.platformCalls();
  editor.clearMessages();
  await page.keyboard.press('Space');
  await editor.flush();
  assert.deepEqual(editor.messages, []);
  assert.deepEqual((await editor.platformCalls()).calls, []);
  assert.equal(await page.evaluate(() => document.getElementById('presetName').value), ' ');
  await page.evaluate(
    () =>
      new Promise((hidden) => {
        const dialog = document.getElementById('savePresetModal');
        dialog.addEventListener('hidden.bs.modal', hidden, { once: true });
        bootstrap.Modal.getInstance(dialog).hide();
      }),
  );
});
