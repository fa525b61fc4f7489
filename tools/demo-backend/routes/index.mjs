// The route table: every module contributes { method, path | prefix, handler } rows.
import auth from './auth.mjs';
import health from './health.mjs';
import testControls from './test-controls.mjs';
import uploads from './uploads.mjs';
import orders from './orders.mjs';
import ordersHub from './orders-hub.mjs';
import station from './station.mjs';
import stream from './stream.mjs';
import updates from './updates.mjs';
import map from './map.mjs';
import community from './community.mjs';
import adminRegions from './admin-regions.mjs';
import adminAccounts from './admin-accounts.mjs';
import adminConfig from './admin-config.mjs';
import adminContent from './admin-content.mjs';
import adminDecoration from './admin-decoration.mjs';
import inboxChat from './inbox-chat.mjs';
import settings from './settings.mjs';

export default [...health, ...auth, ...uploads, ...testControls, ...orders, ...ordersHub, ...station, ...stream, ...updates,
  ...map, ...community, ...adminRegions, ...adminAccounts, ...adminConfig, ...adminContent, ...adminDecoration, ...inboxChat, ...settings,
];
