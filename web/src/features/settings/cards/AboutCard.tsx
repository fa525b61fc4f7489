// The application's name, version and platform, and the update check.
import { Button, Card, Descriptions, Space, message } from 'antd';
import { InfoCircleOutlined, ReloadOutlined } from '@ant-design/icons';
import { checkUpdate, getAppVersion, getUpdateChannel, installUpdate } from '@/host/commands';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';

const FALLBACK_VERSION = '4.0.0';

// A host that cannot tell its version shows the fallback.
const readVersion = () => getAppVersion().then(String, () => FALLBACK_VERSION);

/**
 * Checks for a newer version and, when there is one, starts its install at once; a program the
 * package manager installed is told to update through it instead.
 */
async function checkForUpdate(): Promise<void> {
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
  if ((await getUpdateChannel()) === 'package') {
    void message.info(
      `发现新版本 v${answer}，请通过系统的软件包管理器安装（例如 sudo apt update && sudo apt upgrade）`,
    );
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
}

export default function AboutCard() {
  const { data: version } = useLoad(readVersion, { initial: '' });
  // Busy through the check and the install: a click meanwhile starts nothing.
  const update = useAction((_key: 'update') => checkForUpdate());
  const isMacAgent = navigator.userAgent.includes('Mac');

  return (
    <Card
      title={
        <Space>
          <InfoCircleOutlined />
          关于
        </Space>
      }
    >
      <Descriptions
        column={1}
        size="small"
        items={[
          { key: 'name', label: '应用名称', children: 'Quenmar (Quenmar)' },
          { key: 'version', label: '版本号', children: `v${version}` },
          { key: 'platform', label: '运行环境', children: isMacAgent ? 'macOS' : 'Windows' },
        ]}
      />
      <Button
        icon={<ReloadOutlined />}
        loading={update.isBusy('update')}
        onClick={() => void update.run('update')}
        style={{ marginTop: 12 }}
      >
        检查更新
      </Button>
    </Card>
  );
}
