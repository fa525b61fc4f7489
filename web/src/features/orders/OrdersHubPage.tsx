import { titledPage } from '@/components/TitledPage';

export default titledPage('订单处理');
