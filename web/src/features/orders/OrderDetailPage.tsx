import { titledPage } from '@/components/TitledPage';

export default titledPage('订单详情', 'id');
