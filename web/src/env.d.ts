/// <reference types="vite/client" />

/** Origin of the back end, fixed at build time (QUENMAR_BACKEND_ORIGIN). No trailing slash. */
declare const __BACKEND_ORIGIN__: string;
