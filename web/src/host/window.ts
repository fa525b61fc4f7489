// Queries about the one window, `main`, that carries the page.
import { invoke } from '@/host/ipc';

const label = 'main';

export function isMinimized(): Promise<boolean> {
  return invoke<boolean>('plugin:window|is_minimized', { label });
}

export function isFocused(): Promise<boolean> {
  return invoke<boolean>('plugin:window|is_focused', { label });
}
