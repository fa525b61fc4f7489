import type { ThemeConfig } from 'antd';
// Relative: the build's own config reads this file too, outside the app's aliases.
import { themeColorValue } from './shared/themeColors.ts';

// The component library's theme, for the app and for the style sheet the build makes from it
// (componentStyles.ts): both must agree on every value here, since the page's components carry
// class names derived from it. zeroRuntime: the components generate no styles in the page; the
// build's sheet has them. A fixed key for the theme's variables: the default one depends on where
// the provider sits in the tree, which the build cannot know.
export const theme = {
  token: { colorPrimary: themeColorValue.primary, borderRadius: 6 },
  cssVar: { key: 'css-var-quenmar' },
  zeroRuntime: true,
} satisfies ThemeConfig;
