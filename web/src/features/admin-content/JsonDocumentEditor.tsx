// One pattern for the legal and help-centre documents: the object as indented JSON
// text, edited freely and saved only when it parses to an object.
import { useCallback, useEffect, useState } from 'react';
import { Button, Card, Input, Space, Spin, message } from 'antd';
import { ReloadOutlined, SaveOutlined } from '@ant-design/icons';
import { type JsonDocument } from './api';
import { parseDocumentText } from './jsonDocument';
import { failureText } from '@/shared/failure';

export interface JsonDocumentEditorProps {
  title: string;
  placeholder: string;
  load: () => Promise<JsonDocument>;
  save: (document: JsonDocument) => Promise<unknown>;
  loadFailure: string;
  savedText: string;
}

export default function JsonDocumentEditor({ title, placeholder, load, save, loadFailure, savedText }: JsonDocumentEditorProps) {
  const [text, setText] = useState('');
  const [held, setHeld] = useState(false);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);

  const reload = useCallback(async () => {
    setLoading(true);
    try {
      setText(JSON.stringify(await load(), null, 2));
      setHeld(true);
    } catch (error) {
      void message.error(failureText(loadFailure, error));
    } finally {
      setLoading(false);
    }
  }, [load, loadFailure]);

  useEffect(() => {
    void reload();
  }, [reload]);

  // Nothing is sent unless the text is an object; the text stays as typed either way.
  const onSave = async () => {
    const parsed = parseDocumentText(text);
    if (!parsed.ok) {
      void message.error(parsed.error);
      return;
    }
    setSaving(true);
    try {
      await save(parsed.value);
      void message.success(savedText);
    } catch (error) {
      void message.error(failureText('保存失败: ', error));
    } finally {
      setSaving(false);
    }
  };

  if (loading && !held) return <Spin description="加载中..." />;

  return (
    <Card
      title={title}
      extra={
        <Space>
          <Button icon={<ReloadOutlined />} onClick={() => void reload()}>
            刷新
          </Button>
          <Button type="primary" icon={<SaveOutlined />} loading={saving} onClick={() => void onSave()}>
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
