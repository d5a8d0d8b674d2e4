// Bands 13 to 24: every parameter set through the page's real
// controls reaches the plug-in (the bands are shared out for speed: controlEntry.mjs).
import { testEntryThroughControls } from './controlEntry.mjs';

testEntryThroughControls({ firstBand: 12, endBand: 24 });
