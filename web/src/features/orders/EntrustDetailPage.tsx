import { titledPage } from '@/components/TitledPage';

export default titledPage('委托详情', 'id');
