// Entry of the coverage map's frame (map-frame/index.html), built apart from the workbench: the
// frame loads this and the vendor's scripts, nothing of the app.
import { serveCoverageFrame } from '@/features/station/coverageFrame';

const container = document.getElementById('map');
if (container !== null) serveCoverageFrame(window, container);
