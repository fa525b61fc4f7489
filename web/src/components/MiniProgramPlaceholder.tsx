import { Button, Result, Typography } from 'antd';
import { WechatOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';

/** What the desktop does offer, listed on the placeholder. */
export const desktopFeatures: readonly string[] = [
  '新订单 / 新消息实时通知（弹窗 + 语音）',
  '聊天沟通与派单',
  '订单详情查看（接单 / 指派）',
  '覆盖小区与范围可视化',
];

/** Stands in for a feature that only the mini program offers. */
export default function MiniProgramPlaceholder({ feature }: { feature?: string }) {
  const navigate = useNavigate();
  const what = feature ? `「${feature}」` : '该操作';
  return (
    <Result
      style={{ maxWidth: 600, margin: '40px auto 0' }}
      styles={{ body: { background: '#fafafa', borderRadius: 8 } }}
      icon={<WechatOutlined style={{ color: '#07c160' }} />}
      title="此功能请在微信小程序处理"
      subTitle={`${what}暂未在 PC 端提供，请打开微信小程序「Orvane」完成。`}
    >
      <Typography.Paragraph type="secondary" style={{ textAlign: 'center' }}>
        PC 端当前聚焦以下已闭环的能力：
      </Typography.Paragraph>
      <ul>
        {desktopFeatures.map((text) => (
          <li key={text}>{text}</li>
        ))}
      </ul>
      <div style={{ textAlign: 'center' }}>
        <Button type="primary" onClick={() => navigate('/')}>
          返回工作台
        </Button>
      </div>
    </Result>
  );
}
