// One pattern for the finance rules, the platform rules and the global configuration:
// a card with a vertical form of required number inputs, loaded on mount and on "刷新".
import { useEffect, useRef } from 'react';
import { Button, Card, Divider, Form, InputNumber, Space, message } from 'antd';
import { ReloadOutlined, SaveOutlined } from '@ant-design/icons';
import { type RuleRecord } from './api';
import { fieldValue, pickFormFields, type RuleField, type RuleSection } from './rules';
import { failureText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';
import { useLoad } from '@/shared/useLoad';

export interface RuleFormCardProps {
  title: string;
  maxWidth: number;
  sections: readonly RuleSection[];
  load: () => Promise<RuleRecord>;
  save: (values: RuleRecord) => Promise<unknown>;
  loadFailure: string;
  savedText: string;
}

function NumberField({ field }: { field: RuleField }) {
  const input = (
    <InputNumber
      min={field.min}
      max={field.max}
      step={field.step}
      precision={field.integer ? 0 : undefined}
      style={{ width: '100%' }}
    />
  );
  const rules = [{ required: true }];
  if (!field.addon) {
    return (
      <Form.Item name={[...field.name]} label={field.label} rules={rules}>
        {input}
      </Form.Item>
    );
  }
  // The addon sits beside the input, so the field's own item carries the rule and the label's text.
  return (
    <Form.Item label={field.label} htmlFor={field.name.join('_')} required>
      <Space.Compact block>
        <Form.Item name={[...field.name]} noStyle rules={rules} messageVariables={{ label: field.label }}>
          {input}
        </Form.Item>
        <Space.Addon>{field.addon}</Space.Addon>
      </Space.Compact>
    </Form.Item>
  );
}

export default function RuleFormCard({
  title,
  maxWidth,
  sections,
  load,
  save,
  loadFailure,
  savedText,
}: RuleFormCardProps) {
  const [form] = Form.useForm<RuleRecord>();
  const rules = useLoad<RuleRecord | null>(load, {
    initial: null,
    onError: (error) => void message.error(failureText(loadFailure, error)),
  });
  const saving = useAction((_key: 'save', values: RuleRecord) => save(values), {
    onDone: () => void message.success(savedText),
    onFailed: (error) => void message.error(failureText('保存失败: ', error)),
  });
  // The reply last written into the inputs: each reply is written once, so a failed load,
  // which keeps the reply held, leaves what was typed since alone.
  const written = useRef<RuleRecord | null>(null);

  // The card hides the form while loading; the reply goes into the inputs once they are back.
  // Every field is set, so one the reply lacks is emptied too.
  const { data: reply, loading } = rules;
  useEffect(() => {
    if (loading || reply === null || reply === written.current) return;
    written.current = reply;
    form.setFields(
      sections
        .flatMap(({ fields }) => fields)
        .map(({ name }) => ({ name: [...name], value: fieldValue(reply, name), errors: [] })),
    );
  }, [form, loading, reply, sections]);

  const onSave = async () => {
    let values: RuleRecord;
    try {
      values = await form.validateFields();
    } catch {
      return; // the form shows its own messages
    }
    await saving.run('save', pickFormFields(sections, values));
  };

  return (
    <Card
      title={title}
      loading={loading}
      extra={
        <Button icon={<ReloadOutlined />} onClick={() => void rules.reload()}>
          刷新
        </Button>
      }
    >
      <Form form={form} layout="vertical" style={{ maxWidth }}>
        {sections.map((section, index) => (
          <div key={section.divider ?? index}>
            {section.divider && (
              <Divider titlePlacement="start" plain>
                {section.divider}
              </Divider>
            )}
            {section.fields.map((field) => (
              <NumberField key={field.name.join('.')} field={field} />
            ))}
          </div>
        ))}
        <Button type="primary" icon={<SaveOutlined />} loading={saving.isBusy('save')} onClick={() => void onSave()}>
          保存
        </Button>
      </Form>
    </Card>
  );
}
