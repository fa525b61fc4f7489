import { useCallback, useEffect, useState } from 'react';
import { Button, Card, Descriptions, Input, Space, Tabs, Typography, message } from 'antd';
import { EyeOutlined, HistoryOutlined, ReloadOutlined } from '@ant-design/icons';
import { formatDateTime } from '@/shared/format';
import DecorationEditor, { type DecorationUpdate } from './DecorationEditor';
import HomeDecorationPhonePreview from './HomeDecorationPhonePreview';
import { fetchHomeDecoration, publishHomeDecoration, saveHomeDecorationDraft, type HomeDecorationState } from './api';
import { chooseDocument, normaliseDecoration, writeDecoration, type EditableDecoration } from './decoration';
import { failureText } from '@/shared/failure';
import { useLatestRequest } from '@/shared/useLoad';

const isFilledObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) && Object.keys(value).length > 0;

function OnlineVersion({ state }: { state: HomeDecorationState }) {
  if (!isFilledObject(state.published)) return <Typography.Text type="secondary">暂无已发布的版本</Typography.Text>;
  return (
    <Space orientation="vertical" size={12} style={{ display: 'flex' }}>
      <Descriptions bordered column={2} size="small">
        <Descriptions.Item label="生效版本">v{state.publishedVersion}</Descriptions.Item>
        <Descriptions.Item label="发布时间">{formatDateTime(state.publishedAt)}</Descriptions.Item>
      </Descriptions>
      <Input.TextArea
        aria-label="当前线上版本"
        readOnly
        rows={20}
        value={JSON.stringify(state.published, null, 2)}
        style={{ fontFamily: 'monospace', fontSize: 13 }}
      />
    </Space>
  );
}

function PublicationHistory({ state }: { state: HomeDecorationState }) {
  const history = state.history ?? [];
  if (history.length === 0) return <Typography.Text type="secondary">暂无发布记录</Typography.Text>;
  return (
    <Descriptions bordered column={1} size="small">
      {history.map((item, index) => (
        <Descriptions.Item key={index} label={`v${item.version}`}>
          {`${item.summary || '首页装修生效'} | ${formatDateTime(item.publishedAt)} | 操作人: ${item.operatorId ?? ''}`}
        </Descriptions.Item>
      ))}
    </Descriptions>
  );
}

export default function HomeDecorationPage() {
  const [state, setState] = useState<HomeDecorationState | null>(null);
  const [doc, setDoc] = useState<EditableDecoration | null>(null);
  const [note, setNote] = useState('');
  const [tab, setTab] = useState('editor');
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [publishing, setPublishing] = useState(false);

  const begin = useLatestRequest();

  // Each load replaces the document being edited; a failed one keeps it. Only the latest
  // load's reply counts: an older one arriving last would bring back an older document.
  const load = useCallback(async () => {
    const isLatest = begin();
    setLoading(true);
    try {
      const next = await fetchHomeDecoration();
      if (!isLatest()) return;
      setState(next);
      setDoc(normaliseDecoration(chooseDocument(next)));
    } catch (error) {
      if (isLatest()) void message.error(failureText('加载首页装修配置失败: ', error));
    } finally {
      if (isLatest()) setLoading(false);
    }
  }, [begin]);

  useEffect(() => {
    void load();
  }, [load]);

  const edit = useCallback((update: DecorationUpdate) => setDoc((held) => (held === null ? held : update(held))), []);

  // A failed save or publication reloads nothing, so the edits stay in the editor.
  const onSave = async () => {
    if (doc === null) return;
    setSaving(true);
    try {
      await saveHomeDecorationDraft(writeDecoration(doc));
      void message.success('草稿已保存');
      void load();
    } catch (error) {
      void message.error(failureText('保存失败: ', error));
    } finally {
      setSaving(false);
    }
  };

  // The draft goes first; if it is refused, nothing is published.
  const onPublish = async () => {
    if (doc === null) return;
    setPublishing(true);
    try {
      const config = writeDecoration(doc);
      await saveHomeDecorationDraft(config);
      const { version } = await publishHomeDecoration(note, config);
      void message.success(`发布成功，版本 v${version}`);
      setNote('');
      void load();
    } catch (error) {
      void message.error(failureText('发布失败: ', error));
    } finally {
      setPublishing(false);
    }
  };

  return (
    <Card
      title="首页装修"
      loading={loading}
      extra={
        <Space>
          {state !== null && (
            <Typography.Text type="secondary">
              {`当前生效: v${state.publishedVersion ?? ''}`}
              {state.publishedAt ? ` · ${formatDateTime(state.publishedAt)}` : ''}
            </Typography.Text>
          )}
          <Button icon={<ReloadOutlined />} onClick={() => void load()}>
            刷新
          </Button>
        </Space>
      }
    >
      {state !== null && doc !== null && (
        <Tabs
          activeKey={tab}
          onChange={setTab}
          items={[
            {
              key: 'editor',
              label: '结构化编辑',
              children: (
                <DecorationEditor
                  doc={doc}
                  onChange={edit}
                  note={note}
                  onNoteChange={setNote}
                  saving={saving}
                  publishing={publishing}
                  onSave={() => void onSave()}
                  onPublish={() => void onPublish()}
                />
              ),
            },
            {
              key: 'preview',
              label: (
                <span>
                  <EyeOutlined /> 手机预览
                </span>
              ),
              children: <HomeDecorationPhonePreview config={doc} />,
            },
            { key: 'online', label: '当前线上版本', children: <OnlineVersion state={state} /> },
            {
              key: 'history',
              label: (
                <span>
                  <HistoryOutlined /> 发布历史
                </span>
              ),
              children: <PublicationHistory state={state} />,
            },
          ]}
        />
      )}
    </Card>
  );
}
