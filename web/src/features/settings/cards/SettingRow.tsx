// One labelled setting with its control on the right.
import type { ReactNode } from 'react';
import { Flex, Typography } from 'antd';

export default function SettingRow({ label, hint, control }: { label: string; hint: string; control: ReactNode }) {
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
