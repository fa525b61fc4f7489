// One pattern for the legal and help-centre documents: the object as indented JSON
// text, edited freely and saved only when it parses to an object.
import { useState } from 'react';
import { Button, Card, Input, Space, Spin, message } from 'antd';
import { ReloadOutlined, SaveOutlined } from '@ant-design/icons';
import { type JsonDocument } from './api';
import { parseDocumentText } from './jsonDocument';
import { failureText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';

export interface JsonDocumentEditorProps {
  title: string;
  placeholder: string;
  load: () => Promise<JsonDocument>;
  save: (document: JsonDocument) => Promise<unknown>;
  loadFailure: string;
  savedText: string;
}

export default function JsonDocumentEditor({
  title,
  placeholder,
  load,
  save,
  loadFailure,
  savedText,
}: JsonDocumentEditorProps) {
  const [text, setText] = useState('');
  // Each answer replaces the text; a failed load keeps what was typed.
  const documentLoad = useLoad<JsonDocument | null>(load, {
    initial: null,
    onData: (document) => setText(JSON.stringify(document, null, 2)),
    onError: (error) => void message.error(failureText(loadFailure, error)),
  });
  const held = documentLoad.data !== null;
  const { loading } = documentLoad;
  const saving = useAction((_key: 'save', document: JsonDocument) => save(document), {
    onDone: () => void message.success(savedText),
    onFailed: (error) => void message.error(failureText('保存失败: ', error)),
  });

  // Nothing is sent unless the text is an object; the text stays as typed either way.
  const onSave = () => {
    const parsed = parseDocumentText(text);
    if (!parsed.ok) {
      void message.error(parsed.error);
      return;
    }
    void saving.run('save', parsed.value);
  };

  if (loading && !held) return <Spin description="加载中..." />;

  return (
    <Card
      title={title}
      extra={
        <Space>
          <Button icon={<ReloadOutlined />} onClick={() => void documentLoad.reload()}>
            刷新
          </Button>
          <Button type="primary" icon={<SaveOutlined />} loading={saving.isBusy('save')} onClick={onSave}>
            保存
          </Button>
        </Space>
      }
    >
      <Input.TextArea
        aria-label={title}
        rows={20}
        value={text}
        onChange={(event) => setText(event.target.value)}
        placeholder={placeholder}
        style={{ fontFamily: 'monospace', fontSize: 13 }}
      />
    </Card>
  );
}
