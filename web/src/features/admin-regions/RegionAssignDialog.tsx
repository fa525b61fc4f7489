// The "分配运营负责人" dialog of the region detail: one user id, posted as the region's operator.
import { useState } from 'react';
import { Form, InputNumber, Modal, message } from 'antd';
import { assignRegionOperator } from '@/features/admin-regions/api';
import { failureText } from '@/shared/failure';
import { useAction } from '@/shared/useAction';

export interface RegionAssignDialogProps {
  regionId: number;
  open: boolean;
  onClose: () => void;
  /** After a successful assignment, once the dialog has closed. */
  onAssigned: () => void;
}

export default function RegionAssignDialog({ regionId, open, onClose, onAssigned }: RegionAssignDialogProps) {
  const [userId, setUserId] = useState<number | null>(null);
  const assigning = useAction((region: number, user: number) => assignRegionOperator(region, user), {
    onDone: () => {
      void message.success('运营负责人已分配');
      onClose();
      onAssigned();
    },
    onFailed: (error) => void message.error(failureText('分配失败: ', error)),
  });

  const assign = () => {
    if (!userId) {
      void message.warning('请输入用户 ID');
      return;
    }
    void assigning.run(regionId, userId);
  };

  return (
    <Modal
      title="分配运营负责人"
      open={open}
      confirmLoading={assigning.isBusy(regionId)}
      onOk={assign}
      onCancel={onClose}
    >
      <Form layout="vertical">
        <Form.Item label="用户 ID">
          <InputNumber
            style={{ width: '100%' }}
            placeholder="输入运营人员用户 ID"
            value={userId}
            onChange={(value) => setUserId(typeof value === 'number' ? value : null)}
          />
        </Form.Item>
      </Form>
    </Modal>
  );
}
