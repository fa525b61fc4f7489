// Seeded work of the station's to-do hub: entrust (proxy-purchase) orders in every
// status, the ingredient audits of their goods, and idle goods waiting for the check.
// Amounts are in yuan. Several entrust orders carry their amounts in the older field
// shapes, so every fallback of the detail page meets real data.

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const ago = (now, ms) => new Date(now - ms).toISOString();

const ENTRUST_DISPLAY = {
  paid: '已付款',
  purchasing: '采购中',
  purchased: '已采购',
  completed: '已完成',
  cancelled: '已取消',
  'offline-settled': '已结算',
};

// Newest first. [title, status, buyer, phone, shape, linked order title, items]
// item: [title, quantity, estimated goods, estimated service fee, actual goods (null until bought)]
// shape: how the detail names its amounts (routes/orders-hub.mjs, entrustDetail).
const ENTRUST = [
  ['婴儿奶粉 2 罐', 'paid', '周女士', '13800000301', 'estimated', null, [['婴儿配方奶粉 800g', 2, 45, 5, null]]],
  ['前腿猪肉 2 斤', 'paid', '许阿姨', '13800000302', 'direct', '前腿猪肉 2 斤', [['前腿猪肉', 2, 13, 2, null]]],
  ['进口燕麦片', 'paid', '吴阿姨', '13800000303', 'direct', null, [['即食燕麦片 1kg', 1, 38, 3, null], ['脱脂牛奶 1L', 2, 12, 1, null]]],
  ['酱油香醋组合', 'purchasing', '邓先生', '13800000304', 'totals', '酱油香醋组合', [['酱油 500ml', 1, 12, 1.5, 11.8], ['香醋 500ml', 1, 8, 1.5, null]]],
  ['儿童酸奶 6 杯', 'purchasing', '胡女士', '13800000305', 'direct', null, [['儿童酸奶 100g', 6, 4.5, 0.5, null]]],
  ['纯牛奶 1 箱', 'purchased', '彭奶奶', '13800000306', 'items', '纯牛奶 1 箱', [['纯牛奶 250ml×24', 1, 52, 6, 50]]],
  ['全麦面包 2 袋', 'purchased', '朱先生', '13800000307', 'items', null, [['全麦吐司', 1, 15, 2.5, 14], ['', 1, 12, 2.5, 12]]],
  ['有机蔬菜周套餐', 'completed', '孙阿姨', '13800000308', 'direct', null, [['有机蔬菜套餐', 1, 88, 8, 86]]],
  ['老年钙片', 'completed', '罗大爷', '13800000309', 'totals', null, [['钙维生素 D 片', 2, 39, 3, 39]]],
  ['零食大礼包', 'cancelled', '田先生', '13800000310', 'direct', '零食大礼包', [['零食大礼包', 1, 60, 6, null]]],
  ['坚果礼盒', 'offline-settled', '何阿姨', '13800000311', 'direct', null, [['每日坚果礼盒', 1, 128, 10, 125]]],
];

export function seedEntrust(now, orders) {
  return ENTRUST.map(([title, status, buyerName, buyerPhone, shape, orderTitle, items], i) => {
    const id = 7001 + ENTRUST.length - 1 - i;
    const createdAt = ago(now, 2 * HOUR_MS + i * 70 * MINUTE_MS);
    const done = status === 'completed' || status === 'offline-settled';
    return {
      id,
      orderId: orders.find((o) => o.title === orderTitle)?.id,
      orderNo: `WT${createdAt.slice(0, 10).replace(/-/g, '')}${id}`,
      title, status, buyerName, buyerPhone, shape, createdAt,
      completedAt: done ? ago(now, i * 70 * MINUTE_MS) : undefined,
      // The oldest one predates the status texts: the page falls back to its own label.
      displayStatus: i === ENTRUST.length - 1 ? undefined : ENTRUST_DISPLAY[status],
      items: items.map(([itemTitle, quantity, product, service, actual], k) => ({
        offerId: id * 10 + k + 1,
        itemTitle,
        quantity,
        estimatedProductPrice: product * quantity,
        estimatedServiceFee: service * quantity,
        actualProductPrice: actual === null ? null : actual * quantity,
        actualServiceFee: actual === null ? null : service * quantity,
        purchased: actual !== null,
      })),
    };
  });
}

const ingredient = (name, status = 'compliant', detail) => (detail === undefined ? { name, status } : { name, status, detail });

// By entrust title and item position: [status, card ingredients, recheck, summary total given].
const AUDITS = [
  ['纯牛奶 1 箱', 0, 1, [ingredient('生牛乳')], null, true],
  ['婴儿奶粉 2 罐', 0, 2, [ingredient('乳糖'), ingredient('浓缩乳清蛋白粉', 'warning', '含乳，过敏原'), ingredient('植物油'), ingredient('维生素 D3')], null, true],
  ['进口燕麦片', 0, 3, [ingredient('燕麦'), ingredient('氢化植物油', 'violation', '可能含反式脂肪酸'), ingredient('白砂糖', 'warning', '添加糖含量较高'), ingredient('小麦粉', 'warning', '含麸质，过敏原')],
    { diffSummary: '复核后 1 项配料风险下降', recheckedAt: '2026-12-14 10:20:00', diffJson: { changes: [{ name: '白砂糖', from: 'violation', to: 'warning' }] } }, true],
  ['进口燕麦片', 1, 1, [ingredient('脱脂乳')], null, true],
  ['儿童酸奶 6 杯', 0, 0, null, null, true],
  ['全麦面包 2 袋', 0, 2, [ingredient('全麦粉'), ingredient('酵母'), ingredient('食用盐')], null, false],
];

/** The audit's status and counts, from its card's ingredients. */
export function auditFigures(ingredients) {
  const violations = ingredients.filter((x) => x.status === 'violation').length;
  const warnings = ingredients.filter((x) => x.status === 'warning').length;
  const allergen = ingredients.filter((x) => /过敏原/.test(x.detail ?? '')).length;
  return { status: violations > 0 ? 3 : warnings > 0 ? 2 : 1, riskHigh: violations, riskMedium: warnings - allergen, allergen };
}

export function seedAudits(entrust) {
  return AUDITS.flatMap(([title, position, status, ingredients, recheck, withTotal]) => {
    const order = entrust.find((e) => e.title === title);
    const offerId = order?.items[position]?.offerId;
    if (offerId === undefined) return [];
    const audit = { entrustId: order.id, offerId, status, riskHigh: 0, riskMedium: 0, allergen: 0 };
    if (ingredients !== null) {
      if (status >= 2) {
        const { riskHigh, riskMedium, allergen } = auditFigures(ingredients);
        Object.assign(audit, { riskHigh, riskMedium, allergen });
      }
      const summary = { text: status === 1 ? '配料均在常见食品添加范围内。' : '部分配料需留意，请核对实物包装。' };
      if (withTotal) summary.total = ingredients.length;
      audit.card = { ingredients, summary };
    }
    if (recheck !== null) audit.recheck = recheck;
    return [audit];
  });
}

// [title, price, price remark, description, resident, images]
const IDLE = [
  ['九成新儿童自行车', 120, '可小刀', '16 寸，带辅助轮，孩子长大了用不上', '唐女士', ['idle-bike', 'idle-bike-2']],
  ['实木书桌', 80, null, '1.2 米，桌面有轻微划痕', '林先生', ['idle-desk']],
  ['婴儿推车', 150, '急出', null, '吴女士', ['idle-stroller']],
  ['电饭煲 3L', 45, null, '用了一年，功能正常', '谢奶奶', []],
  ['旧书一箱', 20, '打包价', '小学课外读物约 30 本', '韩先生', ['']],
  [null, 10, null, '花盆 5 个', '董先生', ['idle-pots']],
];

export function seedIdle(now) {
  return IDLE.map(([title, price, priceLabel, description, userName, images], i) => {
    const id = 8001 + IDLE.length - 1 - i;
    const item = { id, title, price, priceLabel, statusLabel: '待核验', description, userName, createdAt: ago(now, HOUR_MS + i * 3 * HOUR_MS), images };
    // One older publication has no id of its own: the item's id stands for it.
    if (i !== IDLE.length - 2) item.publicationId = 9001 + IDLE.length - 1 - i;
    return item;
  });
}
