/// <reference types="vite/client" />

/** Origin of the back end, fixed at build time (QUENMAR_BACKEND_ORIGIN). No trailing slash. */
declare const __BACKEND_ORIGIN__: string;
/**
 * Origin of the map vendor's script host, fixed at build time (QUENMAR_MAP_SCRIPT_ORIGIN):
 * https and the configured host, or in a test build the fake vendor on loopback. No trailing slash.
 */
declare const __MAP_SCRIPT_ORIGIN__: string;
/** The map vendor's https sources of the script policy ("https://host", "https://*.host"): QUENMAR_MAP_HOSTS. */
declare const __MAP_SCRIPT_HOSTS__: string[];
/** The application's origin on the host (QUENMAR_APP_ORIGIN). */
declare const __APP_ORIGIN__: string;
/** The coverage map frame's origin on the host (QUENMAR_MAP_FRAME_ORIGIN): the application's scheme, another host. */
declare const __MAP_FRAME_ORIGIN__: string;

/** The whole component sheet, which the first page goes without (componentStyles.ts). */
declare module 'virtual:component-sheet' {
  export function loadComponentSheet(): Promise<void>;
}
