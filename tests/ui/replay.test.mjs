// What the plug-in sends before the page's set-up has finished is held and applied
// afterwards: events first, then parameter values, each in arrival order.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openEditor, closeBrowser, kDocumentLoadTimeout } from './bench.mjs';

let editor;

after(async () => {
  await editor?.close();
  await closeBrowser();
});

test('messages that arrive before set-up finishes are replayed after it, events first, each in arrival order', async () => {
  editor = await openEditor({ clock: true });
  const page = editor.page;
  // Load the document again with the clock stopped, so that set-up's zero-delay step
  // waits, and have the plug-in open the editor on it as after a navigation.
  await page.clock.pauseAt(Date.now() + 60_000);
  await page.goto('data:text/html;base64,' + Buffer.from(editor.html, 'utf8').toString('base64'), {
    timeout: kDocumentLoadTimeout,
  });
  await page.evaluate(() => {
    window.arrivals = [];
    window.addEventListener('ArbitraryMessage', (e) => arrivals.push(`event ${e.detail.tag}`));
    window.addEventListener('ControlChange', (e) => arrivals.push(`event control ${e.detail.tag}`));
    document
      .getElementById('ctrleq1-gain')
      .addEventListener('change', () => arrivals.push(`gain ${GetControlById('ctrleq1-gain').getValue()}`));
  });
  await editor.host.request({ type: 'navigationCompleted', success: true });
  await editor.setParamNormalised(2, 0.25);
  await editor.tick(2);
  await editor.setParamNormalised(2, 0.75);
  await editor.tick(2);
  await editor.flush();

  const held = await page.evaluate(() => ({
    setupReady,
    arrivals: arrivals.length,
    values: paramQueue.length,
    events: eventQueue.length,
    descriptions: parameters.length,
    gainRange: [GetControlById('ctrleq1-gain')._minVal, GetControlById('ctrleq1-gain')._maxVal],
  }));
  assert.equal(held.setupReady, false);
  assert.equal(held.arrivals, 0, 'nothing delivered before set-up');
  assert.equal(held.values, 585 + 2, 'the opening values and the two host changes are held');
  assert.ok(held.events >= 3, `${held.events} events held`);
  assert.equal(held.descriptions, 585, 'descriptions are taken at once');
  assert.deepEqual(held.gainRange, [-18, 18]);

  await page.clock.runFor(1);
  const replayed = await page.evaluate(() => ({ setupReady, arrivals, left: paramQueue.length + eventQueue.length }));
  assert.equal(replayed.setupReady, true);
  assert.equal(replayed.left, 0);
  // The held events come first; the host's spectrum messages go on arriving after the replay.
  const events = replayed.arrivals.slice(0, held.events);
  const values = replayed.arrivals.filter((a) => a.startsWith('gain'));
  assert.ok(
    events.every((e) => e.startsWith('event')),
    'every held event before every value',
  );
  assert.deepEqual(
    events.filter((e) => e !== 'event 90' && !e.startsWith('event control')),
    ['event -1', 'event -2', 'event 200'],
    'the opening messages in the order sent',
  );
  assert.deepEqual(values, ['gain 0.5', 'gain 0.25', 'gain 0.75'], 'values in the order sent');
});
