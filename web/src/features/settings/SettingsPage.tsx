// The user's window onto the alert pipeline: switches and voice the alert service reads,
// do-not-disturb and updates through the host, permission and test toasts, start at login.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button, Card, Descriptions, Divider, Flex, Space, Spin, Switch, Typography, message } from 'antd';
import {
  AudioOutlined,
  BellOutlined,
  CheckCircleOutlined,
  InfoCircleOutlined,
  PoweroffOutlined,
  ReloadOutlined,
  StopOutlined,
  SyncOutlined,
  WarningOutlined,
} from '@ant-design/icons';
import * as autostart from '@/host/autostart';
import { checkUpdate, getAppVersion, getDnd, installUpdate, setDnd } from '@/host/commands';
import { isMacPlatform } from '@/host/platform';
import {
  getNotificationPermission,
  previewVoice,
  requestNotificationPermission,
  sendTestNotification,
  type VoiceType,
} from '@/services/notificationService';
import {
  readSwitches,
  readVoiceOn,
  storeToggled,
  storeVoiceOn,
  switchOn,
  type SwitchKey,
  type Switches,
} from '@/features/settings/alertSettings';

type Permission = 'granted' | 'denied' | 'unknown';

const FALLBACK_VERSION = '4.0.0';

const SWITCH_ROWS: readonly { key: SwitchKey; label: string; hint: string }[] = [
  { key: 'newOrder', label: '新订单通知', hint: '有新订单时推送通知' },
  { key: 'chatNotice', label: '聊天消息通知', hint: '收到新聊天消息时推送通知' },
  { key: 'systemNotice', label: '系统公告通知', hint: '接收系统公告和维护通知' },
];

const VOICE_PREVIEWS: readonly { type: VoiceType; label: string }[] = [
  { type: 'chat', label: '您有新消息' },
  { type: 'proxy_purchase', label: '您有新的委托单' },
  { type: 'service_order', label: '您有新的服务订单' },
  { type: 'consignment', label: '您有新的闲物待核验' },
];

function SettingRow({ label, hint, control }: { label: string; hint: string; control: ReactNode }) {
  return (
    <Flex justify="space-between" align="center" gap={16}>
      <div>
        <Typography.Text strong>{label}</Typography.Text>
        <br />
        <Typography.Text type="secondary">{hint}</Typography.Text>
      </div>
      {control}
    </Flex>
  );
}

function PermissionStatus({ permission }: { permission: Permission }) {
  if (permission === 'granted') return <Typography.Text type="success">✅ 已授权 — 通知正常工作</Typography.Text>;
  if (permission === 'denied') return <Typography.Text type="danger">⚠️ 已拒绝 — 将无法收到系统弹窗</Typography.Text>;
  return <Typography.Text>⏳ 检测中…</Typography.Text>;
}

export default function SettingsPage() {
  const [switches, setSwitches] = useState<Switches>({ newOrder: true, chatNotice: true, systemNotice: true });
  const [settingsLoading, setSettingsLoading] = useState(true);
  const [version, setVersion] = useState('');
  const [voiceOn, setVoiceOn] = useState(true);
  const [dnd, setDndState] = useState(false);
  const [dndBusy, setDndBusy] = useState(false);
  const [permission, setPermission] = useState<Permission>('unknown');
  const [permissionBusy, setPermissionBusy] = useState(false);
  const [testBusy, setTestBusy] = useState(false);
  const [autostartOn, setAutostartOn] = useState(false);
  const [autostartBusy, setAutostartBusy] = useState(false);
  const [updating, setUpdating] = useState(false);
  // A second click arrives before the busy state has rendered; the ref turns it away.
  const updateRunning = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const alive = () => mounted.current;
    setSettingsLoading(true);
    setSwitches(readSwitches());
    setSettingsLoading(false);
    setVoiceOn(readVoiceOn());
    getAppVersion()
      .then((value) => alive() && setVersion(String(value)))
      .catch(() => alive() && setVersion(FALLBACK_VERSION));
    getDnd()
      .then((value) => alive() && setDndState(value === true))
      .catch(() => undefined);
    void getNotificationPermission().then((value) => alive() && setPermission(value));
    autostart
      .isEnabled()
      .then((value) => alive() && setAutostartOn(value === true))
      .catch(() => alive() && setAutostartOn(false));
    return () => {
      mounted.current = false;
    };
  }, []);

  const toggleSwitch = (key: SwitchKey) => {
    try {
      setSwitches(storeToggled(switches, key));
    } catch {
      void message.error('操作失败');
      return;
    }
    void message.success('设置已更新');
  };

  const toggleVoice = (enabled: boolean) => {
    try {
      storeVoiceOn(enabled);
    } catch {
      void message.error('操作失败');
      return;
    }
    setVoiceOn(enabled);
    void message.success(enabled ? '已开启语音播报' : '已关闭语音播报');
  };

  const preview = (type: VoiceType) => {
    previewVoice(type).then(
      () => void message.success('正在试听播报'),
      () => void message.error('语音播报失败'),
    );
  };

  const toggleDnd = async (enabled: boolean) => {
    setDndBusy(true);
    try {
      await setDnd(enabled);
      if (!mounted.current) return;
      setDndState(enabled);
      void message.success(enabled ? '免打扰已开启，通知和语音将被静音' : '免打扰已关闭，通知和语音已恢复');
    } catch {
      void message.error('操作失败');
    } finally {
      if (mounted.current) setDndBusy(false);
    }
  };

  const requestPermission = async () => {
    setPermissionBusy(true);
    try {
      const answer = await requestNotificationPermission();
      if (answer === 'error') {
        void message.error('权限请求失败，请重试');
        return;
      }
      if (isMacPlatform()) {
        setPermission(answer);
        if (answer === 'granted') void message.success('通知权限已授予！');
        else void message.warning('权限被拒绝，请在系统偏好设置 → 通知中手动开启');
        return;
      }
      // Elsewhere the service has opened the system's notification settings.
      setPermission('granted');
      const sent = await sendTestNotification();
      void message.info(
        sent
          ? '已打开系统通知设置，并发送了一条测试通知。若屏幕右下角看到它，说明通知已正常可用。'
          : '已打开系统通知设置，请找到「Quenmar」并确认开关已打开。',
      );
    } finally {
      if (mounted.current) setPermissionBusy(false);
    }
  };

  const recheckPermission = async () => {
    setPermissionBusy(true);
    try {
      const answer = await getNotificationPermission();
      setPermission(answer);
      if (answer === 'granted') void message.success('已重新检测到通知权限');
      else void message.info('系统通知权限仍未开启');
    } finally {
      if (mounted.current) setPermissionBusy(false);
    }
  };

  const sendTest = async () => {
    setTestBusy(true);
    try {
      if (await sendTestNotification()) {
        void message.success('测试通知已发送，请查看 Windows 屏幕右下角 / macOS 通知中心');
      } else {
        void message.warning('通知权限未开启，请先授权后再测试');
      }
    } finally {
      if (mounted.current) setTestBusy(false);
    }
  };

  const toggleAutostart = async (enabled: boolean) => {
    setAutostartBusy(true);
    try {
      await (enabled ? autostart.enable() : autostart.disable());
      if (!mounted.current) return;
      setAutostartOn(enabled);
      void message.success(enabled ? '已开启开机自动启动' : '已关闭开机自动启动');
    } catch {
      void message.error('操作失败');
    } finally {
      if (mounted.current) setAutostartBusy(false);
    }
  };

  const checkForUpdate = async () => {
    if (updateRunning.current) return;
    updateRunning.current = true;
    setUpdating(true);
    try {
      let answer: string;
      try {
        answer = await checkUpdate();
      } catch (error) {
        console.error('[Updater] 检查失败:', error);
        void message.error('检查更新失败');
        return;
      }
      if (!answer || answer === 'latest') {
        void message.info('当前已是最新版本');
        return;
      }
      const closeLoading = message.loading(`发现新版本 v${answer}，正在准备更新...`, 0);
      try {
        await installUpdate();
        closeLoading();
        void message.success('更新已启动，应用即将自动重启');
      } catch (error) {
        closeLoading();
        console.error('[Updater] 安装失败:', error);
        void message.error('更新安装失败');
      }
    } finally {
      updateRunning.current = false;
      if (mounted.current) setUpdating(false);
    }
  };

  const granted = permission === 'granted';
  const isMacAgent = navigator.userAgent.includes('Mac');

  return (
    <div>
      <Typography.Title level={4}>设置</Typography.Title>
      <Space orientation="vertical" size={16} style={{ display: 'flex' }}>
        <Card title={<Space><BellOutlined />通知设置</Space>}>
          {settingsLoading ? (
            <Spin />
          ) : (
            SWITCH_ROWS.map((row, index) => (
              <div key={row.key}>
                {index > 0 && <Divider style={{ margin: '12px 0' }} />}
                <SettingRow
                  label={row.label}
                  hint={row.hint}
                  control={
                    <Switch
                      aria-label={row.label}
                      checked={switchOn(switches, row.key)}
                      onChange={() => toggleSwitch(row.key)}
                    />
                  }
                />
              </div>
            ))
          )}
        </Card>

        <Card
          title={<Space><AudioOutlined />语音播报</Space>}
          extra={<Switch aria-label="语音播报" checked={voiceOn} onChange={toggleVoice} />}
        >
          <Typography.Paragraph type="secondary">
            开启后，收到新订单时会自动播报真人语音。关闭则静默不播放任何声音。
          </Typography.Paragraph>
          <Space wrap>
            {VOICE_PREVIEWS.map((item) => (
              <Button key={item.type} icon={<AudioOutlined />} disabled={!voiceOn} onClick={() => preview(item.type)}>
                {`试听：${item.label}`}
              </Button>
            ))}
          </Space>
        </Card>

        <Card
          title={<Space><StopOutlined />免打扰模式</Space>}
          extra={<Switch aria-label="免打扰模式" checked={dnd} loading={dndBusy} onChange={(on) => void toggleDnd(on)} />}
        >
          <Typography.Text type="secondary">
            {dnd
              ? '免打扰已开启：所有系统通知和语音播报将被静音。应专注于重要任务时使用。'
              : '关闭免打扰：收到新订单和消息时会弹出系统通知并播报语音。'}
          </Typography.Text>
        </Card>

        <Card
          title={
            <Space>
              {granted ? (
                <CheckCircleOutlined style={{ color: '#52c41a' }} />
              ) : (
                <WarningOutlined style={{ color: '#faad14' }} />
              )}
              系统通知权限
            </Space>
          }
        >
          <Space orientation="vertical" size={12} style={{ display: 'flex' }}>
            <div>
              当前状态：
              <PermissionStatus permission={permission} />
            </div>
            {permission === 'denied' && (
              <div style={{ background: '#fff7e6', borderRadius: 6, padding: '8px 12px' }}>
                <div>如何开启：</div>
                <div>macOS：系统偏好设置 → 通知 → Quenmar → 允许通知</div>
                <div>Windows：设置 → 系统 → 通知和操作 → Quenmar → 开</div>
              </div>
            )}
            <Space wrap>
              <Button icon={<ReloadOutlined />} loading={permissionBusy} onClick={() => void requestPermission()}>
                {granted ? '重新请求权限' : '打开系统设置开启'}
              </Button>
              <Button icon={<SyncOutlined />} loading={permissionBusy} onClick={() => void recheckPermission()}>
                重新检测
              </Button>
              <Button
                icon={<BellOutlined />}
                loading={testBusy}
                disabled={permission !== 'granted' && permission !== 'unknown'}
                onClick={() => void sendTest()}
              >
                发送测试通知
              </Button>
            </Space>
          </Space>
        </Card>

        <Card
          title={<Space><PoweroffOutlined />开机自动启动</Space>}
          extra={
            <Switch
              aria-label="开机自动启动"
              checked={autostartOn}
              loading={autostartBusy}
              onChange={(on) => void toggleAutostart(on)}
            />
          }
        >
          <Typography.Text type="secondary">
            {autostartOn ? '已开启：系统登录后Quenmar将自动启动并自动登录。' : '关闭：开机后需要手动启动Quenmar。'}
          </Typography.Text>
        </Card>

        <Card title={<Space><InfoCircleOutlined />关于</Space>}>
          <Descriptions
            column={1}
            size="small"
            items={[
              { key: 'name', label: '应用名称', children: 'Quenmar (Quenmar)' },
              { key: 'version', label: '版本号', children: `v${version}` },
              { key: 'platform', label: '运行环境', children: isMacAgent ? 'macOS' : 'Windows' },
            ]}
          />
          <Button icon={<ReloadOutlined />} loading={updating} onClick={() => void checkForUpdate()} style={{ marginTop: 12 }}>
            检查更新
          </Button>
        </Card>
      </Space>
    </div>
  );
}
