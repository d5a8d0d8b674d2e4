// Bands 1 to 12: every parameter set through the page's real
// controls reaches the plug-in (the bands are shared out for speed: controlEntry.mjs).
import { testEntryThroughControls } from './controlEntry.mjs';

testEntryThroughControls({ firstBand: 0, endBand: 12 });
