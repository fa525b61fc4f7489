import { Card, Col, Row, Statistic } from 'antd';

export interface StatCard {
  title: string;
  value: number;
  color: string;
}

/** A row of equal cards, each one small statistic. */
export default function StatCards({ cards }: { cards: StatCard[] }) {
  return (
    <Row gutter={12}>
      {cards.map((card) => (
        <Col key={card.title} span={24 / cards.length}>
          <Card size="small">
            <Statistic title={card.title} value={card.value} styles={{ content: { color: card.color } }} />
          </Card>
        </Col>
      ))}
    </Row>
  );
}
