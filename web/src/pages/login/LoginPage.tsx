import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { Button, Checkbox, Spin, Steps, Tooltip } from 'antd';
import { CheckCircleOutlined, MobileOutlined, ReloadOutlined, ScanOutlined } from '@ant-design/icons';
import QRCode from 'qrcode';
import { getDesktopLoginStatus, startDesktopLogin } from '@/api/auth';
import * as autostart from '@/host/autostart';
import { useLoad } from '@/shared/useLoad';
import { useAuthStore } from '@/stores/useAuthStore';
import MiniErrorBoundary from '@/layout/MiniErrorBoundary';
import AdminLoginDialog from './AdminLoginDialog';
import styles from './LoginPage.module.css';
import { themeColor } from '@/shared/themeColors';

export const QR_LIFETIME_MS = 120_000;
export const STATUS_POLL_MS = 2_000;
const COUNTDOWN_STEP_MS = 1_000;

type Phase = 'loading' | 'idle' | 'expired' | 'error';

// A host that cannot tell, or fails to answer, leaves the box unticked.
const readAutostart = async () => (await autostart.isEnabled()) === true;

/**
 * Only a path of this app may be a target: one leading "/", not "//" or "/\"
 * (which a browser reads as another host). Anything else goes home.
 */
export function safeRedirect(value: string | null): string {
  if (value === null || !value.startsWith('/')) return '/';
  if (value.startsWith('//') || value.startsWith('/\\')) return '/';
  return value;
}

/** Milliseconds until the code expires; an `expiresAt` that does not parse keeps the default. */
export function qrLifetime(expiresAt: unknown, now: number): number {
  if (expiresAt === undefined || expiresAt === null || expiresAt === '') return QR_LIFETIME_MS;
  const at = typeof expiresAt === 'number' ? expiresAt : typeof expiresAt === 'string' ? Date.parse(expiresAt) : NaN;
  return Number.isFinite(at) ? at - now : QR_LIFETIME_MS;
}

export function formatRemaining(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')} 后过期`;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const STEPS = [
  { title: '打开Orvane App', content: '确保已安装最新版Orvane手机客户端', icon: <MobileOutlined /> },
  { title: '扫描二维码', content: '使用 App 内的扫码功能扫描左侧二维码', icon: <ScanOutlined /> },
  { title: '确认登录', content: '在手机上点击「确认登录」完成授权', icon: <CheckCircleOutlined /> },
];

export default function LoginPage() {
  const [searchParams] = useSearchParams();
  const target = safeRedirect(searchParams.get('redirect'));
  const navigate = useNavigate();
  const isLoggedIn = useAuthStore((s) => s.isLoggedIn);
  const restoring = useAuthStore((s) => s.loading);
  const login = useAuthStore((s) => s.login);

  const [phase, setPhase] = useState<Phase>('loading');
  const [qrImage, setQrImage] = useState('');
  const [qrText, setQrText] = useState('');
  const [secondsLeft, setSecondsLeft] = useState(120);
  const [errorDetail, setErrorDetail] = useState('');
  const [adminOpen, setAdminOpen] = useState(false);
  // Read when an approval arrives, which may be long after the last render.
  const autostartRef = useRef(false);
  const { data: autostartOn, setData: setAutostartOn } = useLoad(readAutostart, {
    initial: false,
    onData: (on) => {
      autostartRef.current = on;
    },
  });
  const timers = useRef<{ poll?: number; expiry?: number; countdown?: number }>({});
  // Each start gets a number; answers for an older start (or after leaving) are dropped.
  const generation = useRef(0);

  const stopTimers = useCallback(() => {
    const { poll, expiry, countdown } = timers.current;
    if (poll !== undefined) window.clearInterval(poll);
    if (expiry !== undefined) window.clearTimeout(expiry);
    if (countdown !== undefined) window.clearInterval(countdown);
    timers.current = {};
  }, []);

  const startSession = useCallback(async () => {
    stopTimers();
    const mine = ++generation.current;
    const current = () => generation.current === mine;
    setPhase('loading');
    setQrImage('');
    setErrorDetail('');

    let session;
    let lifetime;
    try {
      session = await startDesktopLogin();
      lifetime = qrLifetime(session?.expiresAt, Date.now());
      if (!session?.qrPayload || !session.sessionId || !session.pollKey) throw new Error('invalid response');
    } catch (error) {
      if (!current()) return;
      console.error('[LoginPage] initDesktopLogin failed:', messageOf(error));
      setErrorDetail('登录服务异常，请重试');
      setPhase('error');
      return;
    }
    if (!current()) return;

    let image;
    try {
      image = await QRCode.toDataURL(session.qrPayload, {
        width: 200,
        margin: 1,
        color: { dark: '#000000', light: '#ffffff' },
        errorCorrectionLevel: 'M',
      });
    } catch (error) {
      if (!current()) return;
      console.error('[LoginPage] QRCode.toDataURL failed:', messageOf(error));
      setErrorDetail('二维码生成失败，请重试');
      setPhase('error');
      return;
    }
    if (!current()) return;

    setQrImage(image);
    setQrText(session.qrPayload);
    setPhase('idle');
    setSecondsLeft(Math.max(0, Math.round(lifetime / 1000)));

    const { sessionId, pollKey } = session;
    // Polls overlap when answers are slow; only the first approval may log in.
    let approved = false;
    const expire = () => {
      if (!current()) return;
      stopTimers();
      setPhase('expired');
    };
    timers.current.poll = window.setInterval(async () => {
      let status;
      try {
        status = await getDesktopLoginStatus(sessionId, pollKey);
      } catch {
        return; // a failed poll changes nothing; the code still expires on time
      }
      if (!current() || approved) return;
      if (status?.status === 'approved' && status.token) {
        approved = true;
        stopTimers();
        // Turning it on must not hold up the login; unticking never turns it off.
        if (autostartRef.current) void autostart.enable().catch(() => {});
        try {
          await login(status.token);
        } catch {
          return; // the code stays shown without timers; "点击刷新" starts over
        }
        if (current()) navigate(target, { replace: true });
      } else if (status?.status === 'expired') {
        expire();
      }
    }, STATUS_POLL_MS);
    // Timers take at most a signed 32-bit delay; a longer one would fire at once.
    timers.current.expiry = window.setTimeout(expire, Math.min(Math.max(0, lifetime), 2 ** 31 - 1));
    timers.current.countdown = window.setInterval(() => setSecondsLeft((s) => Math.max(0, s - 1)), COUNTDOWN_STEP_MS);
  }, [login, navigate, stopTimers, target]);

  useEffect(() => {
    if (isLoggedIn) navigate(target, { replace: true });
  }, [isLoggedIn, navigate, target]);

  // The first code waits for the session restore; leaving the page stops everything.
  const startRef = useRef(startSession);
  startRef.current = startSession;
  useEffect(() => {
    if (restoring) return;
    void startRef.current();
    return () => {
      // eslint-disable-next-line react-hooks/exhaustive-deps -- a counter, not a node: the latest value is the one to bump
      generation.current++;
      stopTimers();
    };
  }, [restoring, stopTimers]);

  // After a start without network the stored login was kept: a retry tries it
  // first, and only a new code when it still cannot be restored.
  const refresh = () =>
    void (async () => {
      if (await useAuthStore.getState().restoreKeptToken()) return;
      await startSession();
    })();
  const onAutostartChange = (checked: boolean) => {
    autostartRef.current = checked;
    setAutostartOn(checked);
  };
  const copyPayload = () => {
    void navigator.clipboard?.writeText(qrText).catch(() => {});
  };

  return (
    <div className={styles.page} data-testid="login-page">
      <button type="button" className={styles.adminLink} onClick={() => setAdminOpen(true)}>
        管理员
      </button>
      <div className={styles.card}>
        <div className={styles.left}>
          <div className={styles.qrBox} aria-busy={phase === 'loading'}>
            {phase === 'loading' && <Spin size="large" />}
            {phase === 'expired' && (
              <>
                <div>二维码已过期</div>
                <Button type="primary" icon={<ReloadOutlined />} autoInsertSpace={false} onClick={refresh}>
                  刷新
                </Button>
              </>
            )}
            {phase === 'error' && (
              <>
                <div style={{ color: themeColor.error }}>加载失败</div>
                <div style={{ color: '#999', fontSize: 12 }}>{errorDetail}</div>
                <Button type="primary" icon={<ReloadOutlined />} autoInsertSpace={false} onClick={refresh}>
                  重试
                </Button>
              </>
            )}
            {phase === 'idle' && <img src={qrImage} alt="登录二维码" width={200} height={200} />}
          </div>
          <div className={styles.countdown}>{phase === 'idle' ? formatRemaining(secondsLeft) : null}</div>
          {phase === 'idle' && (
            <Tooltip title="点击复制二维码内容">
              <div className={styles.payload} onClick={copyPayload}>
                {qrText}
              </div>
            </Tooltip>
          )}
          <Button type="text" size="small" icon={<ReloadOutlined />} onClick={refresh} style={{ color: '#a9b2c3' }}>
            点击刷新
          </Button>
        </div>
        <div className={styles.right}>
          <h1 className={styles.title}>扫码登录</h1>
          <p className={styles.subtitle}>使用Orvane手机 App 扫码，安全快捷登录</p>
          <MiniErrorBoundary name="Steps">
            <Steps orientation="vertical" current={-1} items={STEPS} />
          </MiniErrorBoundary>
          <div className={styles.note}>
            <Checkbox checked={autostartOn} onChange={(e) => onAutostartChange(e.target.checked)}>
              开机自动启动
            </Checkbox>
            <p style={{ margin: '8px 0 0' }}>
              登录状态已永久记住，下次启动将自动登录；除非点击「退出登录」，否则无需重新扫码。勾选「开机自动启动」后，系统登录后Quenmar将自动启动。
            </p>
          </div>
        </div>
      </div>
      <AdminLoginDialog visible={adminOpen} onClose={() => setAdminOpen(false)} />
    </div>
  );
}
