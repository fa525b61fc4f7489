// The route table: every module contributes { method, path | prefix, handler } rows.
import auth from './auth.mjs';
import health from './health.mjs';
import testControls from './test-controls.mjs';
import uploads from './uploads.mjs';
import orders from './orders.mjs';
import station from './station.mjs';
import stream from './stream.mjs';
import updates from './updates.mjs';

export default [...health, ...auth, ...uploads, ...testControls, ...orders, ...station, ...stream, ...updates];
