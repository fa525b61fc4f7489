import { useState } from 'react';
import { Button, Card, Descriptions, Input, Popconfirm, Space, Typography, message, type TableColumnsType } from 'antd';
import DataTable from '@/components/DataTable';
import { ReloadOutlined, RollbackOutlined, SaveOutlined, SendOutlined } from '@ant-design/icons';
import { formatDateTime } from '@/shared/format';
import {
  fetchConfigEditor,
  fetchConfigHistory,
  publishConfig,
  rollbackConfig,
  saveConfigDraft,
  type ConfigEditorState,
  type ConfigVersion,
} from './api';
import { failureText } from '@/shared/failure';
import { useLoad } from '@/shared/useLoad';
import { useAction } from '@/shared/useAction';

type ActionKey = 'draft' | 'publish' | `rollback:${ConfigVersion['versionId']}`;
const rollbackKey = (row: ConfigVersion): ActionKey => `rollback:${row.versionId}`;

export default function AdminConfigCenterPage() {
  const [draft, setDraft] = useState('');
  // Only the latest load's reply is shown: an older one arriving last would undo a newer state.
  const editorLoad = useLoad<ConfigEditorState | null>(fetchConfigEditor, {
    initial: null,
    onData: (state) => setDraft(state?.draftJson ?? ''),
    onError: (error) => void message.error(failureText('加载配置编辑器失败: ', error)),
  });
  // A failed history load says nothing; the table keeps its rows.
  const historyLoad = useLoad<ConfigVersion[]>(fetchConfigHistory, { initial: [] });
  const editor = editorLoad.data;
  const versions = historyLoad.data;

  const loadAll = () => {
    void editorLoad.reload();
    void historyLoad.reload();
  };

  // One action at a time: while one is in flight the others send nothing.
  const actions = useAction((_key: ActionKey, request: () => Promise<void>) => request());
  const run = async (key: ActionKey, request: () => Promise<void>) => {
    if (!actions.busy) await actions.run(key, request);
  };
  const running = (key: ActionKey) => actions.isBusy(key);
  const otherRunning = (key: ActionKey) => actions.busy && !actions.isBusy(key);

  // Sent exactly as typed: the document is the back end's to check.
  const onSaveDraft = () =>
    run('draft', async () => {
      try {
        await saveConfigDraft(draft);
        void message.success('草稿已保存');
      } catch (error) {
        void message.error(failureText('保存草稿失败: ', error));
      }
    });

  // Publishes the stored draft; the reload then shows it in place of unsaved edits.
  // A failure reloads nothing, so the edits stay.
  const onPublish = () =>
    run('publish', async () => {
      try {
        await publishConfig();
        void message.success('配置已发布');
        loadAll();
      } catch (error) {
        void message.error(failureText('发布失败: ', error));
      }
    });

  // Resolves either way, so the confirmation closes after the action.
  const onRollback = (row: ConfigVersion) =>
    run(rollbackKey(row), async () => {
      try {
        await rollbackConfig(row.versionId);
        void message.success(`已回滚到版本 #${row.versionId}`);
        loadAll();
      } catch (error) {
        void message.error(failureText('回滚失败: ', error));
      }
    });

  const columns: TableColumnsType<ConfigVersion> = [
    { title: '版本号', dataIndex: 'version', width: 120 },
    { title: '摘要', dataIndex: 'summary', width: 280, ellipsis: true },
    {
      title: '发布时间',
      dataIndex: 'publishedAt',
      width: 180,
      render: (value: string | undefined) => formatDateTime(value),
    },
    { title: '发布人', dataIndex: 'publishedBy', width: 120 },
    {
      title: '操作',
      key: 'actions',
      width: 100,
      render: (_, row) => (
        <Popconfirm
          title={`确认回滚到版本 ${row.version}？`}
          okText="确认"
          cancelText="取消"
          disabled={actions.busy}
          onConfirm={() => onRollback(row)}
        >
          <Button
            type="link"
            size="small"
            icon={<RollbackOutlined />}
            loading={running(rollbackKey(row))}
            disabled={otherRunning(rollbackKey(row))}
          >
            回滚
          </Button>
        </Popconfirm>
      ),
    },
  ];

  return (
    <Space orientation="vertical" size={16} style={{ display: 'flex' }}>
      <Card
        title="配置中心"
        loading={editorLoad.loading}
        extra={
          <Button icon={<ReloadOutlined />} onClick={loadAll}>
            刷新
          </Button>
        }
      >
        {editor !== null && (
          <>
            <Descriptions size="small" column={2}>
              <Descriptions.Item label="当前版本">
                <Typography.Text strong>{editor.currentVersion}</Typography.Text>
              </Descriptions.Item>
              <Descriptions.Item label="最后保存">{editor.lastSavedAt || '未保存'}</Descriptions.Item>
            </Descriptions>
            <Typography.Text type="secondary">配置草稿（JSON）</Typography.Text>
            <Input.TextArea
              aria-label="配置草稿（JSON）"
              rows={16}
              value={draft}
              onChange={(event) => setDraft(event.target.value)}
              placeholder="输入 JSON 配置..."
              style={{ fontFamily: 'monospace', fontSize: 13, marginTop: 8 }}
            />
            <Space style={{ marginTop: 16 }}>
              <Button
                type="primary"
                icon={<SaveOutlined />}
                loading={running('draft')}
                disabled={otherRunning('draft')}
                onClick={() => void onSaveDraft()}
              >
                保存草稿
              </Button>
              <Button
                icon={<SendOutlined />}
                loading={running('publish')}
                disabled={otherRunning('publish')}
                onClick={() => void onPublish()}
              >
                发布
              </Button>
            </Space>
          </>
        )}
      </Card>
      <Card title="历史版本" loading={historyLoad.loading}>
        <DataTable<ConfigVersion>
          size="small"
          rowKey="versionId"
          columns={columns}
          dataSource={versions}
          pagination={{ pageSize: 10 }}
        />
      </Card>
    </Space>
  );
}
