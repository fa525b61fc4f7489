// The "合并区域" dialog of the region detail: a target id, the ids merged into it and an optional
// new name. Its inputs keep their values for the next opening.
import { useState } from 'react';
import { Form, Input, InputNumber, Modal, message } from 'antd';
import { mergeRegionConfigs, type MergeRequest } from '@/features/admin-regions/api';
import { mergeCheck, mergeDoneText } from '@/features/admin-regions/rules';
import { failureText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';

export interface RegionMergeDialogProps {
  open: boolean;
  onClose: () => void;
}

export default function RegionMergeDialog({ open, onClose }: RegionMergeDialogProps) {
  const [target, setTarget] = useState<number | null>(null);
  const [sources, setSources] = useState('');
  const [newName, setNewName] = useState('');
  const merging = useAction((_key: 'merge', request: MergeRequest) => mergeRegionConfigs(request), {
    onDone: (reply, _key, request) => {
      // The count is the reply's, or that of the ids the request carried.
      void message.success(mergeDoneText(reply?.sourceDeletedCount, request.sourceRegionIds.length));
      onClose();
    },
    onFailed: (error) => void message.error(failureText('合并失败: ', error)),
  });

  const merge = () => {
    const check = mergeCheck(target, sources, newName);
    if ('warning' in check) {
      void message.warning(check.warning);
      return;
    }
    void merging.run('merge', check.request);
  };

  return (
    <Modal title="合并区域" open={open} confirmLoading={merging.isBusy('merge')} onOk={merge} onCancel={onClose}>
      <Form layout="vertical">
        <Form.Item label="目标区域 ID（合并到的区域）">
          <InputNumber
            style={{ width: '100%' }}
            placeholder="输入目标区域 ID"
            value={target}
            onChange={(value) => setTarget(typeof value === 'number' ? value : null)}
          />
        </Form.Item>
        <Form.Item label="待合并区域 ID（逗号分隔）">
          <Input placeholder="如：2,3,5" value={sources} onChange={(event) => setSources(event.target.value)} />
        </Form.Item>
        <Form.Item label="合并后新名称（可选）">
          <Input
            placeholder="留空则沿用目标区域名称"
            value={newName}
            onChange={(event) => setNewName(event.target.value)}
          />
        </Form.Item>
      </Form>
    </Modal>
  );
}
