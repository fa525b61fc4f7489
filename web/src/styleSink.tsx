import { StyleProvider } from '@ant-design/cssinjs';
import type { ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

// Even in its zero-runtime mode the component library writes a few rules while it runs: the
// theme's variables, and each kind of component's own variables the first time one mounts. The
// build's sheet holds those same rules (componentStyles.ts), so here they go to an element that is
// never part of the document, where adding them costs the engine nothing.
const sink = document.createElement('div');

export function StyleSink({ children }: { children: ReactNode }) {
  return <StyleProvider container={sink}>{children}</StyleProvider>;
}

const roots = new WeakMap<Element | DocumentFragment, Root>();

/**
 * The library's own renderer, for the roots it makes apart from the app (the notices of the static
 * `message`): such a root sees none of the app's providers, so it gets the sink here. The build
 * hands this to the library in place of its renderer (vite.config.ts).
 */
export function render(node: ReactNode, container: Element | DocumentFragment) {
  let root = roots.get(container);
  if (root === undefined) {
    root = createRoot(container);
    roots.set(container, root);
  }
  root.render(<StyleSink>{node}</StyleSink>);
}
