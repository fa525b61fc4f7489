import { useCallback, useState } from 'react';
import { Button, Card, Descriptions, Input, Space, Tabs, Typography, message } from 'antd';
import { EyeOutlined, HistoryOutlined, ReloadOutlined } from '@ant-design/icons';
import { formatDateTime } from '@/shared/format';
import DecorationEditor from './DecorationEditor';
import { useDecorationUploads, type DecorationUpdate } from './useDecorationUploads';
import HomeDecorationPhonePreview from './HomeDecorationPhonePreview';
import { fetchHomeDecoration, publishHomeDecoration, saveHomeDecorationDraft, type HomeDecorationState } from './api';
import {
  chooseDocument,
  normaliseDecoration,
  writeDecoration,
  type EditableDecoration,
  type HomeDecorationConfig,
} from './decoration';
import { failureText } from '@/shared/failure';
import { useLoad } from '@/shared/useLoad';
import { useAction } from '@/shared/useAction';
import { isRecord } from '@/shared/records';

const isFilledObject = (value: unknown): value is Record<string, unknown> =>
  isRecord(value) && Object.keys(value).length > 0;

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
  const { history } = state;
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

/** The version a publication answered with; an answer without one shows none. */
function publishedVersionText(reply: unknown): string {
  const version = isRecord(reply) ? reply.version : undefined;
  return typeof version === 'number' || typeof version === 'string' ? String(version) : '';
}

type Step = 'save' | 'publish';

export default function HomeDecorationPage() {
  const [doc, setDoc] = useState<EditableDecoration | null>(null);
  const [note, setNote] = useState('');
  const [tab, setTab] = useState('editor');

  const edit = useCallback((update: DecorationUpdate) => setDoc((held) => (held === null ? held : update(held))), []);
  const uploads = useDecorationUploads(edit);
  const { loadAsked, withUploads } = uploads;
  const fetchState = useCallback(() => {
    loadAsked();
    return fetchHomeDecoration();
  }, [loadAsked]);

  // Each load replaces the document being edited, keeping only the images uploaded since it
  // was asked; a failed one keeps the document. Only the latest load's reply counts: an older
  // one arriving last would bring back an older document.
  const decoration = useLoad<HomeDecorationState | null>(fetchState, {
    initial: null,
    onData: (next) => setDoc(withUploads(normaliseDecoration(chooseDocument(next)))),
    onError: (error) => void message.error(failureText('加载首页装修配置失败: ', error)),
  });
  const { data: state, loading } = decoration;

  // A failed save or publication reloads nothing, so the edits stay in the editor.
  // The publication's draft goes first; if it is refused, nothing is published.
  const steps = useAction(
    async (step: Step, config: HomeDecorationConfig, summary: string) => {
      await saveHomeDecorationDraft(config);
      return step === 'publish' ? publishHomeDecoration(summary, config) : undefined;
    },
    {
      onDone: (reply, step) => {
        if (step === 'publish') {
          void message.success(`发布成功，版本 v${publishedVersionText(reply)}`);
          setNote('');
        } else {
          void message.success('草稿已保存');
        }
        void decoration.reload();
      },
      onFailed: (error, step) =>
        void message.error(failureText(step === 'publish' ? '发布失败: ' : '保存失败: ', error)),
    },
  );
  const runStep = (step: Step) => {
    if (doc !== null) void steps.run(step, writeDecoration(doc), note);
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
          <Button icon={<ReloadOutlined />} onClick={() => void decoration.reload()}>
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
                  uploads={uploads}
                  note={note}
                  onNoteChange={setNote}
                  saving={steps.isBusy('save')}
                  publishing={steps.isBusy('publish')}
                  onSave={() => runStep('save')}
                  onPublish={() => runStep('publish')}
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
