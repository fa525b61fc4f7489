// @ts-nocheck -- the '@/' modules are typed by the app's own config, not the node one that lists e2e/.
// Test build only: the real login page over the real session store and host
// bridge. Any other path shows where the login landed.
import { createElement as h, StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import LoginPage from '@/pages/login/LoginPage';
import { useAuthStore } from '@/stores/useAuthStore';

function Landed() {
  const { pathname, search } = useLocation();
  return h('p', { 'data-testid': 'landed' }, pathname + search);
}

const entry = new URLSearchParams(location.search).get('entry') ?? '/login';
window.__quenmarLogin = { useAuthStore };

createRoot(document.getElementById('root')).render(
  h(
    StrictMode,
    null,
    h(
      ConfigProvider,
      { locale: zhCN },
      h(
        MemoryRouter,
        { initialEntries: [entry] },
        h(
          Routes,
          null,
          h(Route, { path: '/login', element: h(LoginPage) }),
          h(Route, { path: '*', element: h(Landed) }),
        ),
      ),
    ),
  ),
);
void useAuthStore.getState().initAuth();
