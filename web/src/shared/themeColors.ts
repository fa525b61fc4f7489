// The theme's colours for the page's own styles. In the document they are the theme's variables,
// which the component sheet defines on :root, so a page's text or badge follows the theme;
// e2e/dist.test.mjs checks that each is defined in the sheet the first page links.
export const themeColor = {
  primary: 'var(--ant-color-primary)',
  error: 'var(--ant-color-error)',
  success: 'var(--ant-color-success)',
  warning: 'var(--ant-color-warning)',
} as const;

// What draws outside the document's styles (chart canvases, the map's overlays) cannot read a
// variable: it takes the values, which are the theme's (src/theme.ts sets the primary one) and
// the library's default error colour.
export const themeColorValue = {
  primary: '#1677ff',
  error: '#ff4d4f',
} as const;
