// Bands 1 to 12: every parameter set through the page's real
// controls reaches the plug-in (the bands are shared out for speed: controlEntry.mjs).
import { test } from 'node:test';
import { editorForFile } from './pageHelpers.mjs';
import { enterThroughControls } from './controlEntry.mjs';

const shared = editorForFile({ channels: 2 });

test("bands 1 to 12 set through the page's controls reach the plug-in", async () => {
  await enterThroughControls(await shared.ready, { firstBand: 0, endBand: 12 });
});
