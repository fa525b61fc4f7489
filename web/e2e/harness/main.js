// @ts-nocheck -- the '@/' modules are typed by the app's own config, not the node one that lists e2e/.
// Test build only: the real API client, auth endpoints and session store over
// the real host bridge, handed to the browser test through one global.
import * as client from '@/api/client';
import * as auth from '@/api/auth';
import { listen } from '@/host/event';
import { httpFetch } from '@/host/http';
import { invoke } from '@/host/ipc';
import { useAuthStore } from '@/stores/useAuthStore';

window.__quenmarClient = { client, auth, httpFetch, invoke, listen, useAuthStore };
