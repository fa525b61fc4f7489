// The workbench root: starts what runs for the whole life of the window and
// chooses between the restoring screen, the login page and the routed workbench.
import { useEffect, useRef, useState } from 'react';
import { Button } from 'antd';
import { loadComponentSheet } from 'virtual:component-sheet';
import { listen, type UnlistenFn } from '@/host/event';
import { isMacPlatform } from '@/host/platform';
import { useOpenAlertTarget } from '@/layout/alertVisit';
import ErrorBoundary from '@/layout/ErrorBoundary';
import HealthCheckGate from '@/layout/HealthCheckGate';
import LoginPage from '@/pages/login/LoginPage';
import { takePendingTarget } from '@/services/notification/pendingTarget';
import { useAuthStore } from '@/stores/useAuthStore';
import type { SessionRecording } from '@/shellStart';

// What follows the session (the alert bindings, the resets, polling and the stream) is of no use
// to the login page either: it comes in a chunk of its own once there is a session to check or
// the restore has ended, and starts then, for the whole life of the window (src/shellStart.ts).
let shellStart: Promise<typeof import('@/shellStart')> | null = null;
const loadShellStart = () =>
  (shellStart ??= import('@/shellStart').catch((error: unknown) => {
    shellStart = null;
    throw error;
  }));

// The shell and its pages are of no use to the login page: they come in a chunk of their own,
// fetched as soon as there is a session to check, so they are there when the check has passed.
// Only the pages format dates, so Day.js and its locale come with them, and so does the whole
// component sheet: the first page links only the rules of the components it draws. The pages
// come after what follows the session has started.
type RoutesModule = typeof import('@/routes');
let loadedRoutes: RoutesModule | null = null;
const loadRoutes = (): Promise<RoutesModule> =>
  Promise.all([
    import('@/routes'),
    import('dayjs'),
    import('dayjs/locale/zh-cn'),
    loadComponentSheet(),
    loadShellStart(),
  ]).then(([routes, { default: dayjs }]) => {
    dayjs.locale('zh-cn');
    loadedRoutes = routes;
    return routes;
  });

/**
 * The routed workbench once its chunk is there, and nothing until then. It waits without a
 * Suspense boundary: content that replaces a boundary's fallback is held back until the fallback
 * has shown for 300 ms, which would keep a start with a stored login waiting on a chunk that came
 * long before. A chunk that fails to load is thrown to the error boundary around it.
 */
function WorkbenchRoutes() {
  const [loaded, setLoaded] = useState<{ routes: RoutesModule } | { error: unknown } | null>(() =>
    loadedRoutes === null ? null : { routes: loadedRoutes },
  );
  useEffect(() => {
    // The chunk may have come in since the first render.
    const routes = loadedRoutes;
    if (routes !== null) {
      setLoaded((current) => current ?? { routes });
      return;
    }
    let live = true;
    loadRoutes().then(
      (routes) => {
        if (live) setLoaded({ routes });
      },
      (error: unknown) => {
        if (live) setLoaded({ error });
      },
    );
    return () => {
      live = false;
    };
  }, []);
  if (loaded === null) return null;
  if ('error' in loaded) throw loaded.error;
  return <loaded.routes.WorkbenchRoutes />;
}

const ACTIVATED = 'notification-activated';
const DISMISSED = 'notification-dismissed';

function RestoringScreen() {
  return (
    <div
      style={{
        position: 'fixed',
        inset: 0,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: '#1a1a1e',
        color: '#fff',
        fontSize: 14,
      }}
    >
      正在恢复登录状态…
    </div>
  );
}

function SessionExpiredBanner({ onRelogin }: { onRelogin: () => void }) {
  return (
    <div
      role="alert"
      style={{
        position: 'fixed',
        top: 0,
        left: 0,
        right: 0,
        zIndex: 99999,
        background: '#ff453a',
        color: '#fff',
        fontSize: 13,
        padding: '8px 16px',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
      }}
    >
      <span>登录状态已失效，请重新登录以继续使用</span>
      <Button size="small" ghost onClick={onRelogin}>
        重新登录
      </Button>
    </div>
  );
}

/** Toast clicks land on the alert's page; a dismissed toast forgets its target. */
function useToastDeepLinks() {
  // The opener changes with the location; the subscriptions stand for the page's
  // whole life and use the latest one.
  const openTarget = useOpenAlertTarget();
  const openTargetRef = useRef(openTarget);
  openTargetRef.current = openTarget;
  useEffect(() => {
    let live = true;
    const releases: UnlistenFn[] = [];
    const keep = (release: UnlistenFn) => (live ? releases.push(release) : release());
    void (async () => {
      try {
        keep(
          await listen(ACTIVATED, (event) => {
            // The host sends two activations per click; the first takes the target.
            const path = takePendingTarget();
            if (path === null) return;
            console.log(`[deep-link] 通知深链接跳转（${event.event}）:`, path);
            openTargetRef.current(path);
          }),
        );
        if (!live) return;
        keep(await listen(DISMISSED, () => void takePendingTarget()));
      } catch (error) {
        console.warn('[deep-link] 监听 notification 事件失败:', error);
      }
    })();
    return () => {
      live = false;
      for (const release of releases.splice(0)) release();
    };
  }, []);
}

export default function WorkbenchApp() {
  const loading = useAuthStore((s) => s.loading);
  const isLoggedIn = useAuthStore((s) => s.isLoggedIn);
  const sessionExpired = useAuthStore((s) => s.sessionExpired);
  const logout = useAuthStore((s) => s.logout);
  const hasToken = useAuthStore((s) => s.token !== null);
  const [needLogin, setNeedLogin] = useState(false);
  // Once true it stays so: the restore ends with a token or without one, never back to restoring.
  const sessionKnown = hasToken || !loading;

  // The session's changes until what follows it has started, which catches up with them.
  const recording = useRef<SessionRecording | null>(null);

  useEffect(() => {
    const steps: SessionRecording['steps'] = [];
    const stop = useAuthStore.subscribe((state, previous) => void steps.push([state, previous]));
    recording.current = { steps, stop };
    void useAuthStore.getState().initAuth();
    return stop;
  }, []);

  useEffect(() => {
    if (!sessionKnown) return;
    let live = true;
    let stop: (() => void) | null = null;
    loadShellStart().then(
      ({ startShell }) => {
        if (live && recording.current !== null) stop = startShell(recording.current);
      },
      // The pages wait for the same chunk; the error boundary shows the failure there.
      (error: unknown) => console.warn('[shell] the session chunk did not load:', error),
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [sessionKnown]);

  useToastDeepLinks();

  useEffect(() => {
    // A failed fetch here is left to the render, where the error boundary shows it.
    if (hasToken) loadRoutes().catch(() => {});
  }, [hasToken]);

  useEffect(() => {
    // Only macOS has a notification permission to ask about; elsewhere the
    // module is never loaded.
    if (!isMacPlatform()) return;
    import('@/host/notification')
      .then((notification) => notification.isPermissionGranted())
      .catch((error: unknown) => console.warn('[notification] permission query failed:', error));
  }, []);

  useEffect(() => {
    if (needLogin && isLoggedIn) setNeedLogin(false);
  }, [needLogin, isLoggedIn]);

  if (loading) return <RestoringScreen />;
  if (needLogin) return <LoginPage />;
  return (
    <>
      {sessionExpired && <SessionExpiredBanner onRelogin={() => void logout()} />}
      <HealthCheckGate onNeedLogin={() => setNeedLogin(true)}>
        {/* The shell's own boundary (guards, layout, login route); a page's failure is caught
            inside the layout, which keeps its menu and header. */}
        <ErrorBoundary>
          <WorkbenchRoutes />
        </ErrorBoundary>
      </HealthCheckGate>
    </>
  );
}
