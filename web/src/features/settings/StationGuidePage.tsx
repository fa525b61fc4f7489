// The station master's terms, read and confirmed in the page only: every visit starts unticked.
import { useState } from 'react';
import { Button, Card, Divider, Flex, Typography, message } from 'antd';
import { CheckCircleOutlined } from '@ant-design/icons';

const AGREE_TEXT = '我已阅读并同意以上条款';

const SECTIONS: readonly { heading: string; paragraphs: readonly string[] }[] = [
  {
    heading: '一、服务声明',
    paragraphs: [
      '本服务点为社区居民提供代买、家政、闲置寄卖等便民服务。作为站长，您需诚信经营，为居民提供优质可靠的生活服务。',
    ],
  },
  {
    heading: '二、站长职责',
    paragraphs: [
      '1. 负责本站点日常运营管理，包括订单接取、商品核验、配送协调等。',
      '2. 确保发布的代买项目、家政服务等信息真实、准确、合法。',
      '3. 妥善处理用户问题与纠纷，维护良好的社区服务关系。',
      '4. 按时完成线下转付，确保资金及时结算给卖家。',
    ],
  },
  {
    heading: '三、费用与结算',
    paragraphs: [
      '1. 按服务类型收取技术服务费及运营服务费。',
      '2. 站点代买服务费由站长自行设定，需在发布时明确标注。',
      '3. 闲物核验费、已进件服务方管理费等按站点公示标准执行。',
      '4. 线下转付订单需在确认收货后及时完成转付操作。',
    ],
  },
  {
    heading: '四、违规处理',
    paragraphs: [
      '1. 发布虚假信息、恶意刷单等行为将被暂停服务权限。',
      '2. 长期未处理订单或纠纷，站点将被暂停服务或关闭处理。',
      '3. 严重违规行为将被永久关闭站点，并追究相关责任。',
    ],
  },
  {
    heading: '五、数据与隐私',
    paragraphs: [
      '1. 站长应严格保护用户个人信息，不得泄露或用于非服务用途。',
      '2. 站点的经营数据由站长自行管理，系统仅用于技术统计与优化支持。',
    ],
  },
];

export default function StationGuidePage() {
  const [agreed, setAgreed] = useState(false);
  return (
    <div style={{ maxWidth: 900 }}>
      <Typography.Title level={4}>经营知情同意书</Typography.Title>
      <Card style={{ lineHeight: 2 }}>
        {SECTIONS.map((section) => (
          <section key={section.heading}>
            <Typography.Title level={5}>{section.heading}</Typography.Title>
            {section.paragraphs.map((text) => (
              <Typography.Paragraph key={text}>{text}</Typography.Paragraph>
            ))}
          </section>
        ))}
        <Divider />
        <Flex justify="center" gap={16}>
          {agreed ? (
            <Button type="primary" size="large" icon={<CheckCircleOutlined />} onClick={() => setAgreed(false)}>
              已阅读并同意
            </Button>
          ) : (
            <Button size="large" onClick={() => setAgreed(true)}>
              {AGREE_TEXT}
            </Button>
          )}
          <Button
            type="primary"
            size="large"
            autoInsertSpace={false}
            disabled={!agreed}
            onClick={() => void message.success('您已确认阅读经营须知')}
          >
            确认
          </Button>
        </Flex>
        {!agreed && (
          <Typography.Paragraph type="secondary" style={{ textAlign: 'center', marginTop: 12, marginBottom: 0 }}>
            {`请先勾选"${AGREE_TEXT}"`}
          </Typography.Paragraph>
        )}
      </Card>
    </div>
  );
}
