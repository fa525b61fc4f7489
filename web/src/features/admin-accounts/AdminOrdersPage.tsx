import { titledPage } from '@/components/TitledPage';

export default titledPage('全局订单');
