// The route table: every module contributes { method, path, handler } rows.
import health from './health.mjs';
import testControls from './test-controls.mjs';

export default [...health, ...testControls];
